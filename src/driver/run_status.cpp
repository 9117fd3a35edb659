// SPDX-License-Identifier: MIT
// The status file: created new, so that it can only be this run's and never
// takes the place of a file the sysop named by mistake.
#include "driver/run_status.h"

#include <cstdio>

#include "console/fatal.h"
#include "driver/failure_report.h"
#include "platform/host_text.h"
#include "platform/runtime.h"

namespace {

constexpr int FATAL_STATUS = 99;

const char *status_name = nullptr; // null: none asked for, or written

// A fatal exit does not come back to the run: its status is written on the
// way out, after its report.
void status_fatal_end(void) {
    if (fatal_exit_message) run_status_end(FATAL_STATUS);
}

} // namespace

void run_status_start(const char *name) {
    status_name = name;
}

void run_status_on_fatal_exit(void) {
    if (status_name) rt_atexit(status_fatal_end);
}

void run_status_end(int status) {
    const char *name = status_name;
    if (!name) return;
    status_name = nullptr;
    char line[8];
    snprintf(line, sizeof line, "%d", status);
    uint16_t error = host_text_create_line(name, line);
    if (error) report_failure("write the status file", name, failure_of_at(error, name));
}
