// SPDX-License-Identifier: MIT
// What the parts of the Windows platform share among themselves beyond the
// file services (dos_host.h); not for the program's subsystems. What it
// shares with the Linux host (the emulated PC, the runtime's output, the
// failure seam) is declared in hosted/hosted.h.
#pragma once

#include <cstdint>

#include "platform/hosted/hosted.h"

// Prepares the platform for a run: the program's own path as argv[0], the
// drives of KSTPACK_DRIVE_X, and the settings tests pass through the
// environment.
void win32_startup(int argc, char **argv);
// Called by rt_exit after the exit handlers: shows what the program wrote
// on the emulated screen, on the console in its colours, or as lines on
// standard error where that is no console.
void win32_show_screen(void);
// Start-up: the clock starts from the local time of day.
void win32_clock_startup(void);
