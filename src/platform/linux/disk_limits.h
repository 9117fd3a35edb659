// SPDX-License-Identifier: MIT
// The sizes of the dry run's overlay on Linux: long host paths as keys, and
// room for what a host with plenty of memory may write.
#pragma once

#include <cstdint>

constexpr int DISK_KEY_MAX = 4096; // the canonical Linux path, with its zero
constexpr char DISK_KEY_SEPARATOR = '/';
constexpr int DISK_NAME_MAX = 255;        // a directory entry's name
constexpr int OVERLAY_NODES = 64;         // files and removals the run keeps
constexpr int OVERLAY_FILE_BLOCKS = 4096; // 64 MiB in a file
