// SPDX-License-Identifier: MIT
// The reasons of the verbose lines, from the same tests the scan and the pack
// make, asked again for the one record.
#include "driver/drop_reason.h"

#include <cstdio>

#include "confstore/conf_access.h"
#include "confstore/conf_store.h"
#include "driver/failure_report.h"
#include "driver/fido_scan.h"
#include "filelayer/file_ops.h"

namespace {

// A name of control characters only needs twice its room; static, to spare
// the DOS stack.
char shown_name[FIDO_VISIBLE_NAME_ROOM];

// Whole records in CNAMES.ADD, asked once per run; -1 when it cannot be told.
int32_t add_records(void) {
    static bool asked = false;
    static int32_t records = -1;
    if (asked) return records;
    asked = true;
    char path[FILE_PATH_ROOM];
    conf_file_name(".ADD", path);
    FileEntry entry;
    if (file_find(path, &entry) < 0) return records;
    records = static_cast<int32_t>(entry.size / CONF_ADD_SIZE);
    return records;
}

} // namespace

void explain_drop(const FidoConfRecord *record, uint16_t num_conferences) {
    if (!report_notes_wanted()) return;
    uint16_t number = fido_record_number(record);
    const char *name = reinterpret_cast<const char *>(record->bytes + FIDO_NAME_OFFSET);
    uint16_t length = 0;
    while (length < FIDO_NAME_ROOM && name[length])
        ++length;
    visible_name(name, length, shown_name);
    int shown = static_cast<int16_t>(number); // as the removal line shows it

    if (number >= num_conferences) {
        report_log_note("dropped %d %s: past the highest conference, %d (line 108 of KESTRAN.DAT)",
                        shown, shown_name, static_cast<int>(num_conferences) - 1);
        return;
    }
    if (number >= conf_count()) {
        report_log_note("dropped %d %s: past the end of CNAMES.@@@, which holds %u conferences",
                        shown, shown_name, static_cast<unsigned>(conf_count()));
        return;
    }
    ConfRecord conference;
    conf_read(number, &conference);
    if (is_fido_conference(&conference)) {
        report_log_note("dropped %d %s: a duplicate of the record of conference %d kept before it",
                        shown, shown_name, shown);
        return;
    }
    // The name and the net flag are CNAMES.@@@'s, the net type CNAMES.ADD's.
    const uint8_t *bytes = conference.bytes;
    bool named = bytes[CONF_REC_NAME] != 0, flagged = bytes[CONF_REC_NET_FLAG] != 0;
    int32_t stored = add_records();
    bool past_add = stored >= 0 && number >= stored;
    if (named && flagged && past_add) {
        report_log_note("dropped %d %s: past the end of CNAMES.ADD, which holds %ld records, so "
                        "the conference reads as not Fido",
                        shown, shown_name, static_cast<long>(stored));
        return;
    }
    char type[48];
    unsigned net_type = bytes[CONF_REC_NET_TYPE];
    if (past_add)
        snprintf(type, sizeof type, "no net type past the end of CNAMES.ADD");
    else
        snprintf(type, sizeof type, "net type %u%s", net_type,
                 net_type == CONF_NET_TYPE_FIDO ? "" : ", not 5");
    report_log_note("dropped %d %s: not a Fido conference (name %s, net flag %s, %s)", shown,
                    shown_name, named ? "set" : "empty", flagged ? "set" : "clear", type);
}
