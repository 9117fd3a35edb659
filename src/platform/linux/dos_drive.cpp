// SPDX-License-Identifier: MIT
// Which DOS drives exist: on Linux, those mapped onto a directory, by the
// program or by KSTPACK_DRIVE_X (the rule the path resolution in
// dos_path.cpp follows).
#include "platform/dos_file.h"
#include "platform/linux/dos_host.h"

bool dos_drive_valid(uint8_t drive) {
    if (drive < 1 || drive > 26) return false;
    const char *root = linux_drive_root(static_cast<char>('A' + drive - 1));
    return root && *root;
}
