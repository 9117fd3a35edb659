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

#include "platform/hosted/file_state.h"

struct HostFile {
    int fd;               // -1 for none
    HostFileState opened; // the file when it was opened
};
