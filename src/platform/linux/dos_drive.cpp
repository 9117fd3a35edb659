// Which DOS drives exist: on Linux, those that KSTPACK_DRIVE_X maps (the
// rule the path resolution in dos_path.cpp follows).
#include <cstdlib>

#include "platform/dos_file.h"

bool dos_drive_valid(uint8_t drive) {
    if (drive < 1 || drive > 26) return false;
    char variable[] = "KSTPACK_DRIVE_X";
    variable[sizeof variable - 2] = static_cast<char>('A' + drive - 1);
    const char *root = getenv(variable);
    return root && *root;
}
