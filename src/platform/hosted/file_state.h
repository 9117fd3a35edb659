// SPDX-License-Identifier: MIT
// A file as it stands, as both hosted builds keep it: its identity (the
// host's HostFileId, host_handle.h, which includes this after it), size,
// and modification and change times in the host's units (nanoseconds on
// Linux, 100 ns on Windows). Any write changes the change time, even one
// that puts the modification time back.
#pragma once

#include <cstdint>

struct HostFileState {
    HostFileId id;
    int64_t size;
    int64_t modified;
    int64_t changed;
};
