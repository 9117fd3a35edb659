// SPDX-License-Identifier: MIT
// The log a run appends to (--log FILE): one line for the run, and every
// failure and warning line, each after the local date and time. On DOS it
// is the one way a nightly batch keeps the failure line, since COMMAND.COM
// cannot redirect standard error. A sink: it writes what it is given and
// returns its errors; the failure report (failure_report.h) words them.
#pragma once

#include <cstdint>

// Keeps a log in the host file name (as host_text.h names files) from now
// on.
void run_log_start(const char *name, bool dry_run);
// The log's name while one is kept, else null.
const char *run_log_name(void);
// Keeps the log no more.
void run_log_stop(void);
// True once the run line is written.
bool run_log_ended(void);
// Whether the log names one of the count files at paths (DOS paths; a null
// or empty one is passed over), through any spelling, case, drive or link.
// 0 when it names none of them (or no log is kept); 1 when it names the
// file whose path goes to clash (FILE_PATH_ROOM bytes); -1 when it cannot
// be told apart from it, for the reason *error.
int16_t run_log_check_files(const char *const *paths, uint8_t count, char *clash, uint16_t *error);
// Appends "YYYY-MM-DD HH:MM:SS text" when a log is kept: 0, or the DOS
// code of the failed append.
uint16_t run_log_line(const char *text);
// Appends the run line: "status S, K kept, R removed, FIDO-PATH" for a run
// that packed, "status S, not packed, FIDO-PATH" for one that did not (a
// note or a failure line before it says why), and " (dry run)" for one. 0,
// or the DOS code of the failed append.
uint16_t run_log_end(int status, bool packed, uint32_t kept, uint32_t removed,
                     const char *fido_path);
