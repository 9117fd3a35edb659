// SPDX-License-Identifier: MIT
// The sizes of the dry run's overlay on Windows (keys are full Windows paths
// in UTF-8), and the seam.
#pragma once

#include <cstdint>

#include "platform/seams.h"

// The seam every dos_ service enters first (disk.h; fail_inject.cpp).
uint16_t disk_enter(DosService service);

constexpr int DISK_KEY_MAX = 1024; // the upper-cased full path, with its zero
constexpr char DISK_KEY_SEPARATOR = '\\';
constexpr int DISK_NAME_MAX = 255;        // a directory entry's name
constexpr int OVERLAY_NODES = 64;         // files and removals the run keeps
constexpr int OVERLAY_FILE_BLOCKS = 4096; // 64 MiB in a file
