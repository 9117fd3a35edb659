// SPDX-License-Identifier: MIT
// EATMEM.EXE BYTES: stays resident and takes conventional memory, so that
// the free block after it (the largest, where the next program loads) is
// BYTES, rounded down to whole paragraphs; prints "free N", the bytes it
// leaves. The real-DOS suite runs the nightly batch behind it, with too
// little memory left for the packer to load, and measures what the packer
// needs by leaving less and less (tests/dos/run-realdos.sh).
#include <cstdint>

#include "platform/dos/dos_host.h"
#include "platform/runtime.h"

namespace {

constexpr uint32_t LEAST_KEPT = 6; // paragraphs: DOS keeps no less for a process

} // namespace

int kstpack_main(int argc, char **argv) {
    uint32_t bytes = 0;
    const char *digit = argc == 2 ? argv[1] : "";
    for (; *digit >= '0' && *digit <= '9' && bytes < 0x100000; ++digit)
        bytes = bytes * 10 + static_cast<uint32_t>(*digit - '0');
    if (argc != 2 || *digit) {
        rt_eprintf("usage: EATMEM BYTES\n");
        return 2;
    }
    // The most this program's block can grow to: its own paragraphs and the
    // free ones right after it. The start-up gave back all but its own.
    DosRegs r;
    dos_regs_init(&r, 0x4A00);
    r.es = dos_psp_segment;
    r.bx = 0xFFFF;
    dos_int21(&r);
    uint32_t most = r.bx;
    uint32_t leave = bytes / 16;
    // The free block's own header takes a paragraph of what is not kept.
    if (most < leave + 1 + LEAST_KEPT) {
        rt_eprintf("EATMEM: only %lu bytes to give\n", static_cast<unsigned long>(most * 16));
        return 1;
    }
    rt_printf("free %lu\n", static_cast<unsigned long>(leave * 16));
    rt_stdout_error(); // sends what is written before the process stays
    // A resident process keeps its files open: its handles (standard
    // output redirected to a file among them) would hold DOS's file table
    // until no program could be opened.
    for (uint16_t handle = 0; handle < 20; ++handle) {
        dos_regs_init(&r, 0x3E00);
        r.bx = handle;
        dos_int21(&r);
    }
    // Terminate and stay resident with the rest: the code beyond what is
    // kept never runs again, and nothing of it is hooked anywhere.
    dos_regs_init(&r, 0x3100);
    r.dx = static_cast<uint16_t>(most - leave - 1);
    dos_int21(&r);
    return 1;
}
