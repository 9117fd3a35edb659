// SPDX-License-Identifier: MIT
// The log a run appends to (--log FILE): one line for the run, and every
// failure and warning line, each after the local date and time. On DOS it
// is the one way a nightly batch keeps the failure line, since COMMAND.COM
// cannot redirect standard error.
#pragma once

#include <cstdint>

// Keeps a log in the host file name (as host_file.h names files) from now
// on. An exit handler appends the run line of a fatal exit, with its
// message, since that exit does not come back to the run.
void run_log_start(const char *name, bool dry_run);
// Refuses a log that names a file the run reads or writes, through any
// spelling, case, drive or link: ENDKST, tmp.cfg and KESTRAN.DAT as found;
// once host_config is read, also the conference files, the Fido file and
// KSTPACK.$$$ beside it. 0 when the log names none of them (or none is
// kept); -1 after one line on stderr, the log then kept no more.
int16_t run_log_check_files(bool config_read);
// Appends "YYYY-MM-DD HH:MM:SS text" when a log is kept. A log that cannot
// be written is one failure line on stderr, and no more is appended.
void run_log_line(const char *text);
// Appends the run line: "status S, K kept, R removed, FIDO-PATH" for a run
// that packed, "status S, not packed, FIDO-PATH" for one that did not (a
// note or a failure line before it says why), and " (dry run)" for one.
void run_log_end(int status, bool packed, uint32_t kept, uint32_t removed, const char *fido_path);
