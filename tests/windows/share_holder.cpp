// SPDX-License-Identifier: MIT
// share_holder MODE PATH [MILLISECONDS]: a second Windows program holding a
// file open, as another node of the host would: opens the DOS path with the
// DOS open mode (0x20 is read, deny write), says "held" on its output, then
// keeps the file open for the time given, or until its input ends. With
// the open refused it says "refused CODE" and ends with status 1.
#include <cstdio>
#include <cstdlib>

#include "platform/dos_file.h"
#include "platform/win32/dos_host.h"

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: share_holder MODE PATH [MILLISECONDS]\n");
        return 2;
    }
    uint8_t mode = static_cast<uint8_t>(strtoul(argv[1], nullptr, 0));
    int16_t handle = dos_open(argv[2], mode);
    if (handle < 0) {
        DosExtendedError error;
        dos_get_extended_error(&error);
        printf("refused %u\n", error.code);
        return 1;
    }
    printf("held\n");
    fflush(stdout);
    unsigned long wait = argc > 3 ? strtoul(argv[3], nullptr, 10) : 0;
    if (wait) {
        Sleep(static_cast<DWORD>(wait));
    } else {
        char rest[64];
        while (fread(rest, 1, sizeof rest, stdin) > 0) {
        }
    }
    dos_close(handle);
    return 0;
}
