// SPDX-License-Identifier: MIT
// What the handle table (hosted/dos_handles.cpp) keeps of an open on Linux:
// its descriptor. Needs no system header.
#pragma once

#include <cstdint>

// A file's identity, to find the opens of one file: device and inode.
struct HostFileId {
    uint64_t device;
    uint64_t inode;
};

// A file as it stands: its identity, size, and modification and change
// times in nanoseconds. Any write changes the change time, even one that
// puts the modification time back.
struct HostFileState {
    HostFileId id;
    int64_t size;
    int64_t modified;
    int64_t changed;
};

struct HostFile {
    int fd;               // -1 for none
    HostFileState opened; // the file when it was opened
};
