// SPDX-License-Identifier: MIT
// What the parts of the Linux platform share among themselves; not for the
// program's subsystems.
#pragma once

#include <cstdint>

// Prepares the platform for a run: the DOS form of argv[0] and PATH, and the
// settings that tests pass through the environment.
void linux_startup(int argc, char **argv);

// The BIOS tick count at a local time (seconds since the epoch in the local
// zone, and microseconds): ticks since that day's midnight at 18.2065 Hz.
uint32_t linux_ticks_from_local(int64_t local_seconds, uint32_t microseconds);
