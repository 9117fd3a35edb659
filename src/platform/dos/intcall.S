// SPDX-License-Identifier: MIT
// Software interrupts with a register record, for the C++ side of the DOS
// platform: int dos_int21(DosRegs *), bios_int10, bios_int11 and bios_int2f
// (the multiplex interrupt). They are called with calll (32-bit return
// address) and return the carry flag in EAX. DS, ES and the registers the
// compiler keeps are saved around the call;
// the record is reached through SS, which stays on the data segment even
// while a service such as AH=59h changes DS and ES.

    .code16
    .text

// Offsets in DosRegs.
#define R_AX 0
#define R_BX 2
#define R_CX 4
#define R_DX 6
#define R_SI 8
#define R_DI 10
#define R_DS 12
#define R_ES 14
#define R_FLAGS 16

// One body for every vector: each entry pushes the address of its own
// two-instruction stub (INT n, RET), which the body calls once the
// registers are loaded. Stack at the body: stub (2 bytes), the caller's
// return address (4), the record's address (4).
    .section .text.int_with_regs,"ax",@progbits
    .type int_with_regs, @function
int_with_regs:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    pushw %ds
    pushw %es
    movl 26(%esp), %ebp
    movw R_BX(%ebp), %bx
    movw R_CX(%ebp), %cx
    movw R_DX(%ebp), %dx
    movw R_SI(%ebp), %si
    movw R_DI(%ebp), %di
    movw R_ES(%ebp), %es
    movw R_DS(%ebp), %ax
    movw %ax, %ds
    movw R_AX(%ebp), %ax
    pushl %ebp
    callw *24(%esp)
    popl %ebp
    movw %ax, %ss:R_AX(%ebp)
    pushfw
    popw %ax
    movw %ax, %ss:R_FLAGS(%ebp)
    movw %bx, %ss:R_BX(%ebp)
    movw %cx, %ss:R_CX(%ebp)
    movw %dx, %ss:R_DX(%ebp)
    movw %si, %ss:R_SI(%ebp)
    movw %di, %ss:R_DI(%ebp)
    movw %ds, %ss:R_DS(%ebp)
    movw %es, %ss:R_ES(%ebp)
    popw %es
    popw %ds
    movzwl %ax, %eax
    andl $1, %eax
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    addw $2, %sp // the stub's address; the result is in EAX already
    retl
    .size int_with_regs, . - int_with_regs

.macro INTCALL name, vector
    .section .text.\name,"ax",@progbits
    .globl \name
    .type \name, @function
\name:
    pushw $1f
    jmp int_with_regs
1:
    int $\vector
    retw
    .size \name, . - \name
.endm

    INTCALL dos_int21, 0x21
    INTCALL bios_int10, 0x10
    INTCALL bios_int11, 0x11
    INTCALL bios_int2f, 0x2F

    .section .note.GNU-stack,"",@progbits
