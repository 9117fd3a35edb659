// SPDX-License-Identifier: MIT
// Whether a name the run is given names one of the run's other files: the
// one check the log (--log) and the Fido file (line 246) are both held to,
// so that no spelling, case, drive or link gets one of them onto a file
// the run reads or writes for another purpose.
#pragma once

#include <cstdint>

// How the name is read: as the host names files (host_text.h), or as a DOS
// path whatever its form.
enum : uint8_t {
    CLASH_HOST_NAME = 0,
    CLASH_DOS_PATH = 1,
};

// Whether name names the file at one of paths (DOS paths; a null or empty
// one is passed over), there or not yet: 0 when none; 1 with its index in
// *which; -1 with its index in *which and the DOS code in *error when the
// two cannot be told apart.
int16_t file_clash(const char *name, uint8_t kind, const char *const *paths, uint8_t count,
                   uint8_t *which, uint16_t *error);
