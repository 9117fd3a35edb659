// SPDX-License-Identifier: MIT
// The program's critical-error handler (INT 24h). It keeps the low byte of
// DI, DOS's critical-error code, in dos_critical_code and sets
// dos_critical_seen, so that the program can word the failure DOS then
// reports (error 83 after Fail) by its cause. For an unattended run it
// answers Fail itself; otherwise it is a watch only and jumps on to the
// handler that was in place (DOS's "Abort, Retry, Fail?"), with the stack
// and registers as DOS gave them, so that the answer stays the sysop's. DOS
// enters it with DS and ES of its own, so the program's data segment is
// kept in the code segment, where the handler can reach it.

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
    movb $1, dos_critical_seen
    popw %ax
    popw %ds
    cmpb $0, %cs:chain
    jne 1f
    movb $3, %al // Fail
    iretw
1:
    ljmpw *%cs:earlier
    .size fail_handler, . - fail_handler
handler_ds:
    .word 0
chain:
    .byte 0
    .p2align 1
earlier: // the handler in place before: offset, segment
    .word 0, 0

// Sets vector 24h to fail_handler (INT 21h AH=25h), after keeping the
// vector in place (AH=35h) for the watch. DOS gives the vector back from the
// PSP when the program ends. AL: whether to chain.
install:
    movb %al, %cs:chain
    pushw %ds
    pushw %es
    pushw %bx
    movw %ds, %cs:handler_ds
    movw $0x3524, %ax
    int $0x21
    movw %bx, %cs:earlier
    movw %es, %cs:earlier + 2
    pushw %cs
    popw %ds
    movw $fail_handler, %dx
    movw $0x2524, %ax
    int $0x21
    popw %bx
    popw %es
    popw %ds
    retw

// void dos_install_fail_handler(void): answers Fail.
    .globl dos_install_fail_handler
    .type dos_install_fail_handler, @function
dos_install_fail_handler:
    movb $0, %al
    callw install
    retl
    .size dos_install_fail_handler, . - dos_install_fail_handler

// void dos_install_critical_watch(void): records, and leaves the answer to
// the handler in place.
    .globl dos_install_critical_watch
    .type dos_install_critical_watch, @function
dos_install_critical_watch:
    movb $1, %al
    callw install
    retl
    .size dos_install_critical_watch, . - dos_install_critical_watch

    .section .bss.dos_critical_code,"aw",@nobits
    .globl dos_critical_code
dos_critical_code:
    .byte 0
    .globl dos_critical_seen
dos_critical_seen:
    .byte 0

    .section .note.GNU-stack,"",@progbits
