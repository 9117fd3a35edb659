// SPDX-License-Identifier: MIT
// NODE.EXE STATUS PATH MODE [/P] PROGRAM [ARGUMENTS...]: a node of the
// host, as far as one DOS machine can show it. It opens PATH in the DOS open
// mode MODE (hex: 0 compatibility read, 40 deny none read, ...; PATH "-"
// opens nothing), runs PROGRAM (a full path with its extension) while it
// holds the file, and writes the program's exit status into the file
// STATUS, or "open CODE" when its own open failed. DOS runs one program at a
// time, so the node is the packer's parent.
//
// The node answers Fail to every critical error, as a host's node software
// does, and the program inherits that handler; with /P the program gets the
// handler the node found instead (COMMAND.COM's "Abort, Retry, Fail?" on
// the console), so that the suite can answer the prompt itself.
#include <cstdint>
#include <cstring>

#include "platform/dos/dos_host.h"
#include "platform/dos_file.h"
#include "platform/dos_system.h"
#include "platform/runtime.h"

namespace {

uint16_t near_offset(const void *p) {
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p));
}

uint8_t hex_mode(const char *text) {
    uint8_t value = 0;
    for (; *text; ++text) {
        char c = *text;
        uint8_t digit = c >= '0' && c <= '9'   ? static_cast<uint8_t>(c - '0')
                        : c >= 'A' && c <= 'F' ? static_cast<uint8_t>(c - 'A' + 10)
                        : c >= 'a' && c <= 'f' ? static_cast<uint8_t>(c - 'a' + 10)
                                               : 0;
        value = static_cast<uint8_t>(value << 4 | digit);
    }
    return value;
}

void write_status(const char *path, const char *words, unsigned number) {
    char line[24];
    char digits[6];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number);
    size_t length = strlen(words);
    memcpy(line, words, length);
    while (n)
        line[length++] = digits[--n];
    line[length++] = '\r';
    line[length++] = '\n';
    int16_t h = dos_create(path, 0);
    if (h < 0) return;
    dos_write(h, line, static_cast<uint16_t>(length));
    dos_close(h);
}

struct ExecBlock {
    uint16_t environment; // 0: a copy of the node's
    uint16_t tail_offset, tail_segment;
    uint16_t fcb1_offset, fcb1_segment;
    uint16_t fcb2_offset, fcb2_segment;
};

// INT 21h AH=4B00h, then AH=4Dh for the status; -1 when DOS could not run it.
int32_t run_program(const char *program, char **arguments, int count) {
    static char tail[128];
    static uint8_t fcb[16]; // blank FCBs: the program reads none
    uint8_t length = 0;
    for (int i = 0; i < count; ++i) {
        size_t n = strlen(arguments[i]);
        if (length + n + 2 > 126) break;
        tail[1 + length++] = ' ';
        memcpy(tail + 1 + length, arguments[i], n);
        length = static_cast<uint8_t>(length + n);
    }
    tail[0] = static_cast<char>(length);
    tail[1 + length] = '\r';
    memset(fcb, 0, sizeof fcb);
    memset(fcb + 1, ' ', 11);
    static ExecBlock block;
    uint16_t data = dos_data_segment();
    block = ExecBlock{0, near_offset(tail), data, near_offset(fcb), data, near_offset(fcb), data};
    DosRegs r;
    dos_regs_init(&r, 0x4B00);
    r.dx = near_offset(program);
    r.bx = near_offset(&block);
    if (dos_int21(&r)) return -1;
    dos_regs_init(&r, 0x4D00);
    dos_int21(&r);
    return r.ax & 0xFF;
}

} // namespace

int kstpack_main(int argc, char **argv) {
    if (argc < 5) {
        rt_eprintf("usage: NODE STATUS PATH MODE [/P] PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    const char *status_path = argv[1];
    int next = 4;
    bool prompt = argv[next][0] == '/' && (argv[next][1] == 'P' || argv[next][1] == 'p');
    if (prompt) ++next;
    if (next >= argc) return 2;

    DosRegs r;
    dos_regs_init(&r, 0x3524);
    dos_int21(&r);
    uint16_t found_segment = r.es, found_offset = r.bx;
    dos_install_fail_handler();

    int16_t held = -1;
    if (strcmp(argv[2], "-") != 0) {
        held = dos_open(argv[2], hex_mode(argv[3]));
        if (held < 0) {
            DosExtendedError error;
            dos_get_extended_error(&error);
            write_status(status_path, "open ", error.code);
            return 1;
        }
    }
    if (prompt) {
        dos_regs_init(&r, 0x2524);
        r.ds = found_segment;
        r.dx = found_offset;
        dos_int21(&r);
    }
    int32_t status = run_program(argv[next], argv + next + 1, argc - next - 1);
    if (prompt) dos_install_fail_handler();
    if (status < 0)
        write_status(status_path, "exec ", 0);
    else
        write_status(status_path, "", static_cast<unsigned>(status));
    if (held >= 0) dos_close(held);
    return 0;
}
