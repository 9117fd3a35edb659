// SPDX-License-Identifier: MIT
// The status file (--status FILE): the last thing a run writes, its exit
// status on one line in a file it creates. A DOS batch has no other proof
// that the program ran: when COMMAND.COM cannot load it (not there, too
// little memory) ERRORLEVEL keeps the value of the program before, so the
// batch removes the file first and looks for it after.
#pragma once

// Writes the status file (a host file name, as host_text.h names them) when
// the run ends (run_status_end).
void run_status_start(const char *name);
// A fatal exit writes it too, on the way out: called once the directory of
// -C is set and before the log starts, so that a relative name lands where
// the run's own end would write it, and after the log's last lines (exit
// handlers run the last registered first).
void run_status_on_fatal_exit(void);
// Writes the status into the file once; a file of that name that is there
// already is left as it is and named on stderr, as is any other failure.
void run_status_end(int status);
