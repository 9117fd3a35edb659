// SPDX-License-Identifier: MIT
// The Fido test on the byte image of a ConfRecord, and the scan of the store.
#include "driver/fido_scan.h"
#include "confstore/conf_access.h"
#include "confstore/conf_store.h"
#include "driver/failure_report.h"
#include "filelayer/file_ops.h"

bool is_fido_conference(const ConfRecord *record) {
    return record->bytes[CONF_REC_NAME] != 0 && record->bytes[CONF_REC_NET_FLAG] != 0 &&
           record->bytes[CONF_REC_NET_TYPE] == CONF_NET_TYPE_FIDO;
}

int32_t mark_fido_conferences(ConfBitmap *bitmap, uint16_t conferences, uint16_t add_records) {
    ConfRecord record;
    int32_t unsure = FIDO_SCAN_ALL_SURE;
    for (uint32_t n = 0; n < conferences; ++n) {
        // Only the bytes the test reads: the rest of each record is never
        // composed.
        conf_read_fido_bytes(static_cast<uint16_t>(n), &record);
        if (is_fido_conference(&record)) {
            bitmap_set(bitmap, static_cast<uint16_t>(n));
        } else if (unsure == FIDO_SCAN_ALL_SURE && n >= add_records &&
                   record.bytes[CONF_REC_NAME] != 0 && record.bytes[CONF_REC_NET_FLAG] != 0) {
            // Only the net type is missing, and CNAMES.ADD holds it: the
            // conference may well be a Fido conference.
            unsure = static_cast<int32_t>(n);
        }
    }
    return unsure;
}

void warn_short_add_file(uint16_t conferences, uint16_t stored, uint16_t add_records) {
    uint16_t expected = conferences < stored ? conferences : stored;
    if (add_records >= expected) return;
    char path[FILE_PATH_ROOM];
    conf_file_name(".ADD", path);
    report_short_conference_file(path, add_records, expected);
}

void report_short_add_refusal(const char *fido_config_path, uint16_t add_records,
                              uint32_t conference) {
    char add_path[FILE_PATH_ROOM];
    conf_file_name(".ADD", add_path);
    report_line("cannot pack %s: %s holds only %u whole records, and conference %lu past "
                "them is named and net-flagged in CNAMES.@@@, so its Fido record would be "
                "dropped (restore CNAMES.ADD); fix this first",
                fido_config_path, add_path, static_cast<unsigned>(add_records),
                static_cast<unsigned long>(conference));
}

void warn_cut_main_file(uint16_t conferences, uint16_t stored, bool cut) {
    // A file that ends at a record's end leaves the conferences past it
    // unset, as the host itself reads them (its tools add their records when
    // they are set up); one that ends inside a record was cut short.
    if (!cut || stored >= conferences) return;
    char path[FILE_PATH_ROOM];
    conf_file_name(".@@@", path);
    report_short_conference_file(path, stored, conferences);
}
