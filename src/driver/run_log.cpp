// SPDX-License-Identifier: MIT
// The run's log: lines appended one by one, so that every line a run got to
// is in the file even when the run is cut off, and runs appending at once do
// not mix their lines.
#include "driver/run_log.h"

#include <cstdio>
#include <cstring>

#include "driver/file_clash.h"
#include "driver/visible_text.h"
#include "filelayer/file_ops.h"
#include "platform/dos_system.h"
#include "platform/host_text.h"

namespace {

constexpr unsigned STAMP_LENGTH = 20; // "YYYY-MM-DD HH:MM:SS "
constexpr unsigned LINE_ROOM = 512;   // as a line of the report

struct RunLog {
    const char *name; // null: no log
    bool dry_run;
    bool ended; // the run line is written
};
RunLog run_log;

} // namespace

int16_t run_log_check_files(const char *const *paths, uint8_t count, char *clash, uint16_t *error) {
    if (!run_log.name) return 0;
    uint8_t which = 0;
    int16_t answer = file_clash(run_log.name, CLASH_HOST_NAME, paths, count, &which, error);
    if (answer != 0) snprintf(clash, FILE_PATH_ROOM, "%s", paths[which]);
    return answer;
}

void run_log_start(const char *name, bool dry_run) {
    run_log.name = name;
    run_log.dry_run = dry_run;
    run_log.ended = false;
}

const char *run_log_name(void) {
    return run_log.name;
}

void run_log_stop(void) {
    run_log.name = nullptr;
}

bool run_log_ended(void) {
    return run_log.ended;
}

uint16_t run_log_line(const char *text) {
    if (!run_log.name) return 0;
    DosDate date;
    DosTime time;
    dos_get_date(&date);
    dos_get_time(&time);
    // Each entry is one line that starts with its date: a path or name from
    // the host's files goes in with its control characters in caret
    // notation, as stderr shows it, so that a LF or CR in it cannot start a
    // line of its own (one without a date, or one that passes for another
    // run's) and an escape sequence cannot act on a terminal that shows the
    // log.
    char line[STAMP_LENGTH + 2 * LINE_ROOM];
    snprintf(line, sizeof line, "%04u-%02u-%02u %02u:%02u:%02u ", static_cast<unsigned>(date.year),
             static_cast<unsigned>(date.month), static_cast<unsigned>(date.day),
             static_cast<unsigned>(time.hour), static_cast<unsigned>(time.minute),
             static_cast<unsigned>(time.second));
    size_t start = strnlen(line, STAMP_LENGTH);
    size_t length = strnlen(text, LINE_ROOM - 1); // as a line of the report is cut
    visible_name(text, static_cast<uint16_t>(length), line + start);
    return host_text_append_line(run_log.name, line);
}

uint16_t run_log_end(int status, bool packed, uint32_t kept, uint32_t removed,
                     const char *fido_path) {
    if (!run_log.name) return 0;
    run_log.ended = true;
    char counts[40] = "not packed";
    if (packed)
        snprintf(counts, sizeof counts, "%lu kept, %lu removed", static_cast<unsigned long>(kept),
                 static_cast<unsigned long>(removed));
    char line[LINE_ROOM];
    snprintf(line, sizeof line, "status %d, %s, %s%s", status, counts,
             fido_path && *fido_path ? fido_path : "no Fido path",
             run_log.dry_run ? " (dry run)" : "");
    return run_log_line(line);
}
