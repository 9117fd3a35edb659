// SPDX-License-Identifier: MIT
// The start-up of the Windows program: presents the program path and runs
// the program, then ends through rt_exit like a DOS C runtime.
#include "platform/runtime.h"
#include "platform/win32/host.h"

int main(int argc, char **argv) {
    win32_startup(argc, argv);
    rt_exit(kstpack_main(argc, argv));
}
