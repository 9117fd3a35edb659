// The start-up of the DOS program. DOS enters here with CS:IP and SS:SP
// from the MZ header (SS is the data segment, SP its top) and DS = ES = the
// PSP. The compiled code needs DS = ES = SS, the direction flag clear, the
// upper halves of ESP and EBP zero, and a zeroed BSS, which DOS does not give.

    .code16
    .section .startup,"ax",@progbits
    .globl _start
    .type _start, @function
_start:
    movw %ds, %dx
    movw %ss, %ax
    movw %ax, %ds
    movw %ax, %es
    cld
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

    .section .note.GNU-stack,"",@progbits
