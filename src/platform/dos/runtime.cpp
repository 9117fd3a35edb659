// SPDX-License-Identifier: MIT
// The runtime of the DOS program: the C++ side of the start-up (memory block,
// environment, program path, command line), the exit handlers and the end of
// the process.
#include <cstdint>
#include <cstring>

#include "platform/dos/dos_host.h"
#include "platform/dos_file.h"
#include "platform/exit_handlers.h"
#include "platform/runtime.h"

uint16_t dos_psp_segment; // zeroed with the BSS, then set by _start

// The data segment's size in paragraphs (kstpack.ld), as the address of a
// symbol.
extern "C" char __data_paragraphs[];

namespace {

constexpr int MAX_ARGS = 16;
constexpr uint16_t PSP_END_OF_MEMORY = 0x02;
constexpr uint16_t PSP_ENVIRONMENT = 0x2C;
constexpr uint16_t PSP_COMMAND_TAIL = 0x80;

// The environment block copied into the data segment: "NAME=value\0"...
// "\0", then the program's path, as DOS 3 lays it out after a word count.
char *environment;
char empty_text[1];
char command_tail[128];
char *arguments[MAX_ARGS + 1];

uint8_t psp_byte(uint16_t offset) {
    return far_peek8(far_make(dos_psp_segment, offset));
}
uint16_t psp_word(uint16_t offset) {
    return far_peek16(far_make(dos_psp_segment, offset));
}

// Gives back to DOS everything beyond the data segment, so that the far
// heap can allocate it.
void shrink_program_block(void) {
    uint16_t paragraphs = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(__data_paragraphs));
    uint16_t wanted = static_cast<uint16_t>(dos_data_segment() + paragraphs - dos_psp_segment);
    uint16_t owned = static_cast<uint16_t>(psp_word(PSP_END_OF_MEMORY) - dos_psp_segment);
    if (owned <= wanted) return;
    DosRegs r;
    dos_regs_init(&r, 0x4A00);
    r.es = dos_psp_segment;
    r.bx = wanted;
    dos_int21(&r);
}

// Copies the environment and the program path that follows it. Without
// room in the near heap the program runs with an empty environment.
const char *copy_environment(void) {
    uint16_t segment = psp_word(PSP_ENVIRONMENT);
    if (segment == 0) return empty_text;
    FarPtr base = far_make(segment, 0);
    uint16_t end = 0; // offset of the zero that ends the variables
    while (end < 0x7FFF && !(far_peek8(far_add(base, end)) == 0 &&
                             (end == 0 || far_peek8(far_add(base, end - 1u)) == 0)))
        ++end;
    uint16_t path_start = static_cast<uint16_t>(end + 3);
    bool has_path = far_peek16(far_add(base, end + 1u)) >= 1;
    uint16_t total = path_start;
    if (has_path)
        while (total < 0x7FFF && far_peek8(far_add(base, total)) != 0)
            ++total;
    environment = static_cast<char *>(near_alloc(static_cast<uint16_t>(total + 1)));
    if (!environment) return empty_text;
    for (uint16_t i = 0; i < total; ++i)
        environment[i] = static_cast<char>(far_peek8(far_add(base, i)));
    environment[total] = 0;
    return has_path ? environment + path_start : empty_text;
}

// Splits the PSP's command tail at blanks, as the DOS C runtimes do (no
// quoting: DOS itself has none).
int split_command_tail(const char *program_path) {
    int argc = 0;
    arguments[argc++] = const_cast<char *>(program_path);
    uint8_t length = psp_byte(PSP_COMMAND_TAIL);
    if (length > 126) length = 126;
    for (uint8_t i = 0; i < length; ++i)
        command_tail[i] = static_cast<char>(psp_byte(PSP_COMMAND_TAIL + 1u + i));
    command_tail[length] = 0;
    for (char *p = command_tail; *p && argc < MAX_ARGS;) {
        while (*p == ' ' || *p == '\t')
            *p++ = 0;
        if (!*p) break;
        arguments[argc++] = p;
        while (*p && *p != ' ' && *p != '\t')
            ++p;
    }
    arguments[argc] = nullptr;
    return argc;
}

} // namespace

uint16_t dos_data_segment(void) {
    uint16_t segment;
    asm("movw %%ds, %0" : "=r"(segment));
    return segment;
}

void dos_regs_init(DosRegs *regs, uint16_t ax) {
    memset(regs, 0, sizeof *regs);
    regs->ax = ax;
    regs->ds = regs->es = dos_data_segment();
}

void rt_settle_disk_buffers(void) {
    DosRegs r;
    dos_regs_init(&r, 0x0D00);
    dos_int21(&r);
}

extern "C" [[noreturn]] void dos_start(void) {
    shrink_program_block();
    near_heap_init();
    const char *program_path = copy_environment();
    int argc = split_command_tail(program_path);
    rt_exit(kstpack_main(argc, arguments));
}

void rt_exit(int status) {
    exit_handlers_run();
    // Extended memory is not DOS's to take back at the end of the process.
    dos_set_dry_run(false);
    DosRegs r;
    dos_regs_init(&r, static_cast<uint16_t>(0x4C00 | (status & 0xFF)));
    dos_int21(&r);
    for (;;) {
    }
}

const char *rt_getenv(const char *name) {
    if (!environment) return nullptr;
    size_t length = strlen(name);
    for (const char *entry = environment; *entry; entry += strlen(entry) + 1)
        if (strncmp(entry, name, length) == 0 && entry[length] == '=') return entry + length + 1;
    return nullptr;
}
