// SPDX-License-Identifier: MIT
// The error probe on Linux: the platform layer is the system there.
#include <sys/stat.h>

#include "error_probe.h"

DosExtendedError probe_system_answer(void) {
    DosExtendedError answer;
    dos_get_extended_error(&answer);
    return answer;
}

int16_t probe_make_directory(const char *path) {
    return mkdir(path, 0777) == 0 ? 0 : -1;
}
