// SPDX-License-Identifier: MIT
// TICKS.EXE: prints the BIOS timer's tick count since midnight (18.2 a
// second), so that a batch file can time a run in the emulated machine's own
// time: "TICKS >> T.TXT" before and after it.
#include "platform/bios.h"
#include "platform/runtime.h"

int kstpack_main(int, char **) {
    rt_printf("%lu\n", static_cast<unsigned long>(bios_ticks()));
    return 0;
}
