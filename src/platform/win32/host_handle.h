// SPDX-License-Identifier: MIT
// What the handle table (hosted/dos_handles.cpp) keeps of an open on
// Windows: its handle, and the file's identity. Needs no system header: a
// HANDLE is a pointer.
#pragma once

#include <cstdint>

// A file's identity, to find the opens of one file: the volume's serial
// number and the file's index on it.
struct HostFileId {
    uint32_t volume;
    uint32_t index_high;
    uint32_t index_low;
};

#include "platform/hosted/file_state.h"

struct HostFile {
    void *handle; // INVALID_HANDLE_VALUE for none
    HostFileId id;
    HostFileState opened; // the file when it was opened
};
