// SPDX-License-Identifier: MIT
// The critical-error handler of unattended runs (INT 24h): it answers Fail
// and keeps the low byte of DI, DOS's critical-error code, in
// dos_critical_code for the program to read. DOS enters it with DS and ES of
// its own, so the program's data segment is kept in the code segment, where
// the handler can reach it.

    .code16
    .section .text.dos_fail_handler,"ax",@progbits
    .type fail_handler, @function
fail_handler:
    pushw %ds
    pushw %ax
    movw %cs:handler_ds, %ax
    movw %ax, %ds
    movw %di, %ax
    movb %al, dos_critical_code
    popw %ax
    popw %ds
    movb $3, %al // Fail
    iretw
    .size fail_handler, . - fail_handler
handler_ds:
    .word 0

// void dos_install_fail_handler(void): INT 21h AH=25h for vector 24h. DOS
// gives the vector back from the PSP when the program ends.
    .globl dos_install_fail_handler
    .type dos_install_fail_handler, @function
dos_install_fail_handler:
    pushw %ds
    movw %ds, %cs:handler_ds
    pushw %cs
    popw %ds
    movw $fail_handler, %dx
    movw $0x2524, %ax
    int $0x21
    popw %ds
    retl
    .size dos_install_fail_handler, . - dos_install_fail_handler

    .section .bss.dos_critical_code,"aw",@nobits
    .globl dos_critical_code
dos_critical_code:
    .byte 0

    .section .note.GNU-stack,"",@progbits
