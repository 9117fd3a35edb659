// SPDX-License-Identifier: MIT
// hold_file PATH MODE: opens the DOS path in the DOS open mode (a number, 0x
// for hex) through the platform layer, says "held" (or "failed CODE") on
// standard output, and keeps the file open until its standard input ends.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dos_file.h"
#include "platform/runtime.h"

int kstpack_main(int argc, char **argv) {
    if (argc != 3) return 2;
    uint8_t mode = static_cast<uint8_t>(strtoul(argv[2], nullptr, 0));
    int16_t handle = dos_open(argv[1], mode);
    char line[32];
    if (handle < 0) {
        DosExtendedError error;
        dos_get_extended_error(&error);
        snprintf(line, sizeof line, "failed %u\n", error.code);
    } else {
        snprintf(line, sizeof line, "held\n");
    }
    if (fputs(line, stdout) < 0 || fflush(stdout) != 0) return 1;
    char ignored[64];
    while (fread(ignored, 1, sizeof ignored, stdin) > 0) {
    }
    if (handle >= 0) dos_close(handle);
    return handle < 0 ? 1 : 0;
}
