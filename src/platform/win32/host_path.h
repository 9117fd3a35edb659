// SPDX-License-Identifier: MIT
// What the walk of a DOS path (hosted/dos_walk.cpp) gives of a path on
// Windows. Needs no system header.
#pragma once

#include <cstddef>
#include <cstdint>

// Wide characters of a Windows path: MAX_PATH, as every call here is made
// without the \\?\ prefix.
constexpr size_t HOST_PATH_MAX = 260;
// A character of a host path.
using HostChar = wchar_t;
constexpr char HOST_SEPARATOR = '\\';
// The end of a line in the host's text files.
constexpr char HOST_LINE_END[] = "\r\n";
// A path on no drive letter is on a UNC share: a volume of its own, apart
// from every lettered drive.
constexpr bool HOST_UNLETTERED_BESIDE_DRIVES = false;
// The dry run's keys are upper-cased, as Windows' names are one whatever
// their case.
constexpr bool HOST_KEYS_FOLD_CASE = true;

struct HostPath {
    wchar_t path[HOST_PATH_MAX]; // the Windows path
    bool exists;                 // the last component names an existing entry
    uint32_t attributes;         // its Windows attributes, when it exists
    char last[16];               // RESOLVE_PARENT: the last DOS name, cut to 8.3
    char drive;                  // 'A' to 'Z', or 0 on a UNC share
};
