// SPDX-License-Identifier: MIT
// The far heap: blocks of DOS memory (INT 21h AH=48h/49h) in whole
// paragraphs. The start-up has shrunk the program's own block, so DOS has the
// rest of conventional memory to give.
#include <cstdint>

#include "platform/dos/dos_host.h"
#include "platform/runtime.h"

FarPtr far_alloc(uint32_t size) {
    if (size == 0 || size > 0xFFFF0ul) return far_null();
    DosRegs r;
    dos_regs_init(&r, 0x4800);
    r.bx = static_cast<uint16_t>((size + 15) >> 4);
    if (dos_int21(&r)) return far_null();
    return far_make(r.ax, 0);
}

void far_release(FarPtr block) {
    // Only what far_alloc gave (offset 0) is a DOS block.
    if (far_is_null(block) || block.offset != 0) return;
    DosRegs r;
    dos_regs_init(&r, 0x4900);
    r.es = block.segment;
    dos_int21(&r);
}
