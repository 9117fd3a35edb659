// SPDX-License-Identifier: MIT
// The Fido test on the byte image of a ConfRecord, and the scan of the store.
#include "driver/fido_scan.h"
#include "confstore/conf_access.h"
#include "confstore/conf_store.h"
#include "driver/failure_report.h"
#include "filelayer/file_ops.h"

namespace {

constexpr int FIND_SIZE_OFFSET = 26; // the file size in DOS's find-first record

} // namespace

bool is_fido_conference(const ConfRecord *record) {
    return record->bytes[CONF_REC_NAME] != 0 && record->bytes[CONF_REC_NET_FLAG] != 0 &&
           record->bytes[CONF_REC_NET_TYPE] == CONF_NET_TYPE_FIDO;
}

void mark_fido_conferences(ConfBitmap *bitmap, uint16_t conferences) {
    ConfRecord record;
    for (uint32_t n = 0; n < conferences; ++n) {
        conf_read(static_cast<uint16_t>(n), &record);
        if (is_fido_conference(&record)) bitmap_set(bitmap, static_cast<uint16_t>(n));
    }
}

void warn_short_add_file(uint16_t conferences, uint16_t stored) {
    char path[FILE_PATH_ROOM];
    conf_file_name(".ADD", path);
    if (file_exists(path) == 0xFF) return;
    uint32_t size = static_cast<uint32_t>(FindBuffer[FIND_SIZE_OFFSET]) |
                    static_cast<uint32_t>(FindBuffer[FIND_SIZE_OFFSET + 1]) << 8 |
                    static_cast<uint32_t>(FindBuffer[FIND_SIZE_OFFSET + 2]) << 16 |
                    static_cast<uint32_t>(FindBuffer[FIND_SIZE_OFFSET + 3]) << 24;
    uint32_t records = size / CONF_ADD_SIZE;
    uint16_t expected = conferences < stored ? conferences : stored;
    if (records >= expected) return;
    report_short_conference_file(path, records, expected);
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
