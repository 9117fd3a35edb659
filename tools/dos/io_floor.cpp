// SPDX-License-Identifier: MIT
// FLOOR.EXE OUT SIZE FILE...: the I/O floor of a pack in the DOS program's
// own terms, for the benchmark: every FILE read once to its end in 8,192-byte
// blocks (as the pack reads its inputs), then OUT created and SIZE bytes
// written to it in 16,384-byte blocks (as the pack writes its output).
// DOSBox runs its shell's COPY natively, outside the emulated machine's time,
// so a COPY to NUL is no floor there. Exit status 0, or 1 when a file could
// not be read or written.
#include <cstdint>

#include "platform/dos_file.h"
#include "platform/runtime.h"

namespace {

constexpr uint16_t READ_BLOCK = 8192;
constexpr uint16_t WRITE_BLOCK = 16384;

uint32_t decimal(const char *text) {
    uint32_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        value = value * 10 + static_cast<uint32_t>(*text - '0');
    return value;
}

bool read_through(const char *path, uint8_t *block) {
    int16_t handle = dos_open(path, 0x40); // read, deny none
    if (handle < 0) return false;
    int32_t got = READ_BLOCK;
    while (got == READ_BLOCK)
        got = dos_read(handle, block, READ_BLOCK);
    dos_close(handle);
    return got >= 0;
}

} // namespace

int kstpack_main(int argc, char **argv) {
    if (argc < 3) {
        rt_printf("usage: FLOOR OUT SIZE FILE...\n");
        return 1;
    }
    auto *block = static_cast<uint8_t *>(near_alloc(WRITE_BLOCK));
    if (!block) return 1;
    for (int i = 3; i < argc; ++i)
        if (!read_through(argv[i], block)) return 1;
    int16_t out = dos_create(argv[1], 0);
    if (out < 0) return 1;
    for (uint32_t left = decimal(argv[2]); left > 0;) {
        uint16_t n = left < WRITE_BLOCK ? static_cast<uint16_t>(left) : WRITE_BLOCK;
        if (dos_write(out, block, n) != n) return 1;
        left -= n;
    }
    return dos_close(out) < 0 ? 1 : 0;
}
