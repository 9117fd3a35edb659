// SPDX-License-Identifier: MIT
// The sizes of the dry run's overlay on DOS: its tables live in the near
// heap, so they are kept small; the data lives in the block store. The DOS
// build has no seam: its entry is nothing.
#pragma once

#include <cstdint>

#include "platform/seams.h"

inline uint16_t disk_enter(DosService) {
    return 0;
}

constexpr int DISK_KEY_MAX = 128; // what INT 21h AH=60h writes
constexpr char DISK_KEY_SEPARATOR = '\\';
constexpr int DISK_NAME_MAX = 12;        // "BASENAME.EXT"
constexpr int OVERLAY_NODES = 16;        // files and removals the run keeps
constexpr int OVERLAY_FILE_BLOCKS = 128; // 2 MiB in a file
