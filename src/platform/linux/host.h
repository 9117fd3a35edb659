// SPDX-License-Identifier: MIT
// What the parts of the Linux platform share among themselves; not for the
// program's subsystems.
#pragma once

#include <cstdint>

// Prepares the platform for a run: the DOS form of argv[0] and PATH, and the
// settings that tests pass through the environment.
void linux_startup(int argc, char **argv);

// Takes KSTPACK_DRIVE_A to KSTPACK_DRIVE_Z once, each made absolute from
// the directory current at start-up; an empty one maps no drive.
void linux_drive_startup(void);

// Reads the heap capacities KSTPACK_NEAR_HEAP and KSTPACK_FAR_HEAP (bytes);
// a malformed setting is reported on stderr and ignored.
void linux_heap_startup(void);

// The emulated video memory from segment:0000 as 16-bit cells (character low,
// attribute high), or null outside B000h-C7FFh; and its reset to blank cells.
uint16_t *linux_video_cells(uint16_t segment);
void linux_video_memory_reset(void);
// Rows of the emulated text screen: the BIOS rows byte plus one, at least 25.
uint8_t linux_video_rows(void);

// The BIOS tick count at a local time (seconds since the epoch in the local
// zone, and microseconds): ticks since that day's midnight at 18.2065 Hz.
uint32_t linux_ticks_from_local(int64_t local_seconds, uint32_t microseconds);
