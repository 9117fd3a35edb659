// SPDX-License-Identifier: MIT
// What the error probe asks of the system it runs on, beside the platform
// layer: the system's own answer to get extended error, and a new directory.
#pragma once

#include <cstdint>

#include "platform/dos_file.h"

// The answer as the system gives it: INT 21h AH=59h on DOS; on Linux, where
// the platform layer is the system, the layer's answer.
DosExtendedError probe_system_answer(void);
// A directory at path (INT 21h AH=39h; mkdir on Linux). 0, or -1.
int16_t probe_make_directory(const char *path);
