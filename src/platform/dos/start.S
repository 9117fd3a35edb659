// SPDX-License-Identifier: MIT
// The start-up of the DOS program. DOS enters here with CS:IP and SS:SP
// from the MZ header (SS is the data segment, SP its top) and DS = ES = the
// PSP. The compiled code needs DS = ES = SS, the direction flag clear, the
// upper halves of ESP and EBP zero, and a zeroed BSS, which DOS does not give.
//
// The compiled code uses 386 instructions and DOS 3.3 services, so the
// start-up first makes sure it has both, in 8086 code, and otherwise ends
// with a message and status 255 instead of running into an invalid opcode;
// so it does, before anything, when its memory block is short of its data
// segment.

    .code16
    .section .startup,"ax",@progbits
    .globl _start
    .type _start, @function
_start:
    // The data segment (SS, with the stack at its top) must lie in
    // the block DOS gave the program, which ends at the PSP's word 2. MS-DOS
    // 4.00 starts an image of more than 64 KiB in less memory than the
    // header's minimum asks, so the stack would be memory of someone else's
    // (at 640 KiB, the video card's): refuse before the first push.
    movw %ss, %bx
    movw %bx, %ax
    addw $__data_paragraphs, %ax
    jc .Lno_memory
    cmpw %ax, %ds:2
    jb .Lno_memory

    movw %ds, %dx
    movw %ss, %ax
    movw %ax, %ds
    movw %ax, %es
    cld

    // A 386 can both set and clear FLAGS bits 12-15 in real mode; an 8086
    // keeps them set, a 286 keeps them clear.
    pushfw
    popw %cx
    movw %cx, %ax
    andw $0x0FFF, %ax
    pushw %ax
    popfw
    pushfw
    popw %ax
    andw $0xF000, %ax
    cmpw $0xF000, %ax
    je .Lno_386
    movw %cx, %ax
    orw $0xF000, %ax
    pushw %ax
    popfw
    pushfw
    popw %ax
    pushw %cx
    popfw
    testw $0xF000, %ax
    jz .Lno_386

    // DOS 3.30 or later (AH=30h: AL major, AH minor).
    movw $0x3000, %ax
    int $0x21
    cmpb $3, %al
    ja .Ldos_ok
    jb .Lold_dos
    cmpb $30, %ah
    jae .Ldos_ok
.Lold_dos:
    movw $.Lneed_dos, %dx
    jmp .Lrefuse
.Lno_386:
    movw $.Lneed_386, %dx
.Lrefuse:
    movb $0x09, %ah
    int $0x21
    movw $0x4CFF, %ax
    int $0x21

.Lno_memory:
    // A stack in the PSP's command tail, which is read no more; the message
    // lies in the image, which DOS did load whole.
    movw %ds, %ax
    cli
    movw %ax, %ss
    movw $0x100, %sp
    sti
    movw %bx, %ds
    movw $.Lneed_memory, %dx
    jmp .Lrefuse

.Ldos_ok:
    movw $__bss_start, %di
    movw $__bss_size, %cx
    xorw %ax, %ax
    rep stosb
    movw %dx, dos_psp_segment
    movzwl %sp, %esp
    xorl %ebp, %ebp
    calll dos_start
    // dos_start ends the process; should it ever return, end with status 255.
    movw $0x4CFF, %ax
    int $0x21
    .size _start, . - _start

    .section .rodata.startup,"a",@progbits
.Lneed_386:
    .ascii "This program needs a 386 or later.\r\n$"
.Lneed_memory:
    .ascii "Not enough memory for this program.\r\n$"
.Lneed_dos:
    .ascii "This program needs DOS 3.3 or later.\r\n$"

    .section .note.GNU-stack,"",@progbits
