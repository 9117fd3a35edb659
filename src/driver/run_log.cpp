// SPDX-License-Identifier: MIT
// The run's log: lines appended one by one, so that every line a run got to
// is in the file even when the run is cut off, and runs appending at once do
// not mix their lines.
#include "driver/run_log.h"

#include <cstdio>
#include <cstring>

#include "confstore/conf_store.h"
#include "console/fatal.h"
#include "driver/failure_report.h"
#include "driver/fido_pack.h"
#include "driver/safe_replace.h"
#include "filelayer/file_ops.h"
#include "hostcfg/host_config.h"
#include "platform/dos_system.h"
#include "platform/host_file.h"
#include "platform/runtime.h"

namespace {

constexpr int FATAL_STATUS = 99;
constexpr unsigned STAMP_LENGTH = 20; // "YYYY-MM-DD HH:MM:SS "

struct RunLog {
    const char *name; // null: no log
    bool dry_run;
    bool ended; // the run line is written
};
RunLog run_log;

// A fatal exit ends the process from inside the run: its message and the
// run line are written on the way out.
void log_fatal_end(void) {
    if (!run_log.name || run_log.ended || !fatal_exit_message) return;
    char line[REPORT_LINE_ROOM];
    snprintf(line, sizeof line, "kstpack: %s", fatal_exit_message);
    run_log_line(line);
    run_log_end(FATAL_STATUS, false, 0, 0, host_config.fido_config_path);
}

// False after the refusal line when the log names the file at path (a DOS
// path) or cannot be told apart from it.
bool log_spares(const char *path) {
    if (!path || !*path) return true;
    uint16_t error;
    int16_t same = host_file_same(run_log.name, path, &error);
    if (same == 0) return true;
    const char *name = run_log.name;
    run_log.name = nullptr; // neither line is for the log
    if (same > 0) {
        report_line("--log %s names %s, a file the run reads or writes", name, path);
    } else {
        char words[16];
        report_line("cannot tell --log %s from %s: %s", name, path, reason_words(error, words));
    }
    return false;
}

} // namespace

int16_t run_log_check_files(bool config_read) {
    if (!run_log.name) return 0;
    if (!log_spares(FATAL_REPORT_NAME) || !log_spares(PACK_OUTPUT_NAME) ||
        !log_spares(host_config_path))
        return -1;
    if (!config_read) return 0;
    char main_path[FILE_PATH_ROOM], add_path[FILE_PATH_ROOM], copy_path[FILE_PATH_ROOM];
    conf_file_name(".@@@", main_path);
    conf_file_name(".ADD", add_path);
    const char *fido = host_config.fido_config_path;
    bool has_copy = *fido && packed_copy_path(fido, copy_path) == 0;
    if (!log_spares(main_path) || !log_spares(add_path) || !log_spares(fido) ||
        (has_copy && !log_spares(copy_path)))
        return -1;
    return 0;
}

void run_log_start(const char *name, bool dry_run) {
    run_log.name = name;
    run_log.dry_run = dry_run;
    run_log.ended = false;
    rt_atexit(log_fatal_end);
}

void run_log_line(const char *text) {
    if (!run_log.name) return;
    DosDate date;
    DosTime time;
    dos_get_date(&date);
    dos_get_time(&time);
    char line[STAMP_LENGTH + REPORT_LINE_ROOM];
    snprintf(line, sizeof line, "%04u-%02u-%02u %02u:%02u:%02u %s",
             static_cast<unsigned>(date.year), static_cast<unsigned>(date.month),
             static_cast<unsigned>(date.day), static_cast<unsigned>(time.hour),
             static_cast<unsigned>(time.minute), static_cast<unsigned>(time.second), text);
    uint16_t error = host_file_append_line(run_log.name, line);
    if (error) {
        const char *name = run_log.name;
        run_log.name = nullptr; // the failure line below is not for the log
        report_failure("write the log", name, error);
    }
}

void run_log_end(int status, bool packed, uint32_t kept, uint32_t removed, const char *fido_path) {
    if (!run_log.name) return;
    run_log.ended = true;
    char counts[40] = "not packed";
    if (packed)
        snprintf(counts, sizeof counts, "%lu kept, %lu removed", static_cast<unsigned long>(kept),
                 static_cast<unsigned long>(removed));
    char line[REPORT_LINE_ROOM];
    snprintf(line, sizeof line, "status %d, %s, %s%s", status, counts,
             fido_path && *fido_path ? fido_path : "no Fido path",
             run_log.dry_run ? " (dry run)" : "");
    run_log_line(line);
}
