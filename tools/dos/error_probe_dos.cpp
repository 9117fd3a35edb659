// SPDX-License-Identifier: MIT
// The error probe's questions to DOS itself.
#include "error_probe.h"

#include "platform/dos/dos_host.h"

// Both functions issue INT 21h through a register block; extended error returns its class in BH,
// action in BL and locus in CH.
DosExtendedError probe_system_answer(void) {
    DosRegs r;
    dos_regs_init(&r, 0x5900);
    dos_int21(&r);
    return DosExtendedError{r.ax, static_cast<uint8_t>(r.bx >> 8), static_cast<uint8_t>(r.bx),
                            static_cast<uint8_t>(r.cx >> 8)};
}

int16_t probe_make_directory(const char *path) {
    DosRegs r;
    dos_regs_init(&r, 0x3900);
    // DX takes the low 16 bits of the pointer.
    r.dx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(path));
    return dos_int21(&r) ? -1 : 0;
}
