// SPDX-License-Identifier: MIT
// What the walk of a DOS path (hosted/dos_walk.cpp) gives of a path on
// Linux. Needs no system header.
#pragma once

#include <cstddef>

constexpr size_t HOST_PATH_MAX = 4096;
// A character of a host path.
using HostChar = char;
constexpr char HOST_SEPARATOR = '/';
// The end of a line in the host's text files.
constexpr char HOST_LINE_END[] = "\n";
// A path on no drive letter lies in the Linux tree beside the mapped drives,
// which may share its file system.
constexpr bool HOST_UNLETTERED_BESIDE_DRIVES = true;
// The dry run's keys keep the case of names, as the tree does.
constexpr bool HOST_KEYS_FOLD_CASE = false;

struct HostPath {
    char path[HOST_PATH_MAX]; // the Linux path
    bool exists;              // the last component names an existing entry
    char last[16];            // RESOLVE_PARENT: the last DOS name, cut to 8.3
    char drive;               // 'A' to 'Z', or 0 for a path on no mapped drive
};
