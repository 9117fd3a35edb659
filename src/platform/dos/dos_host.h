// SPDX-License-Identifier: MIT
// What the parts of the DOS platform share among themselves; not for the
// program's subsystems.
#pragma once

#include <cstdint>

// Registers in and out of a software interrupt. ds and es are loaded for the
// call and read back after it; flags holds the flags the service returned.
struct DosRegs {
    uint16_t ax, bx, cx, dx, si, di, ds, es, flags;
};

// INT 21h, INT 10h and INT 11h with the given registers (intcall.S). The
// result is the carry flag: 1 when a DOS service failed. The assembly takes
// its argument on the stack and leaves it there (the compiled code passes
// arguments in registers and has the callee pop them: dos-build.cmake).
#define DOS_ASM_CALL __attribute__((cdecl, regparm(0)))
extern "C" DOS_ASM_CALL int dos_int21(DosRegs *regs);
extern "C" DOS_ASM_CALL int bios_int10(DosRegs *regs);
extern "C" DOS_ASM_CALL int bios_int11(DosRegs *regs);
extern "C" DOS_ASM_CALL int bios_int2f(DosRegs *regs); // the multiplex interrupt (XMS driver)

// Registers zeroed, with DS and ES on the data segment.
void dos_regs_init(DosRegs *regs, uint16_t ax);

// The segment of the program's PSP, stored by the start-up.
extern "C" uint16_t dos_psp_segment;
// The program's data segment (DS = ES = SS).
uint16_t dos_data_segment(void);

// The near heap's room between the static data and the stack, from the
// linker script; sets up the heap before the first near_alloc.
void near_heap_init(void);

// IOCTL 4400h: true when the handle is a device's (CON, NUL, a driver's).
bool dos_handle_is_device(int16_t handle);

// Writes the bytes to a DOS handle; on a character device each "\n" goes
// out as "\r\n", as a DOS C runtime's text stream does. Redirected output
// stays byte for byte what the program wrote.
void rt_write_stream(uint16_t handle, const char *text, uint16_t length);
