// SPDX-License-Identifier: MIT
// The start-up of the Linux program: presents the program path in DOS form
// and runs the program, then ends through rt_exit like a DOS C runtime.
#include "platform/linux/host.h"
#include "platform/runtime.h"

int main(int argc, char **argv) {
    linux_startup(argc, argv);
    rt_exit(kstpack_main(argc, argv));
}
