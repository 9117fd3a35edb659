// SPDX-License-Identifier: MIT
// SCRDUMP.EXE [FILE [ATTRFILE]]: writes the characters of the text screen,
// one line per row without trailing blanks, into FILE (SCREEN.TXT by
// default), and with ATTRFILE the attribute of every cell, two hexadecimal
// digits per cell and one line per row, so that a test can read back what a
// DOS program showed on the screen.
#include <cstdint>

#include "platform/bios.h"
#include "platform/dos_file.h"
#include "platform/far_mem.h"
#include "platform/runtime.h"

namespace {

constexpr uint16_t BIOS_VIDEO_MODE = 0x49;
constexpr uint16_t BIOS_COLUMNS = 0x4A;
constexpr uint16_t BIOS_ROWS_MINUS_ONE = 0x84;
constexpr uint8_t MONO_MODE = 7;

// Writes the rows of the screen into path: the characters, or the
// attributes in hexadecimal. 0, or 1 after a message.
int dump(const char *path, uint16_t segment, uint16_t columns, uint16_t rows, bool attributes) {
    int16_t handle = dos_create(path, 0);
    if (handle < 0) {
        rt_eprintf("SCRDUMP: cannot create %s\n", path);
        return 1;
    }
    FarPtr cell = far_make(segment, 0);
    char line[2 * 132 + 1];
    for (uint16_t row = 0; row < rows; ++row) {
        uint16_t length = 0, used = 0;
        for (uint16_t column = 0; column < columns; ++column) {
            uint16_t word = far_peek16(cell);
            cell = far_add(cell, 2);
            if (attributes) {
                static const char HEX[] = "0123456789ABCDEF";
                line[length++] = HEX[word >> 12];
                line[length++] = HEX[(word >> 8) & 0xF];
                used = length;
            } else {
                char c = static_cast<char>(word & 0xFF);
                line[length++] = c;
                if (c != ' ' && c != 0) used = length;
            }
        }
        line[used] = '\n';
        if (dos_write(handle, line, static_cast<uint16_t>(used + 1)) != used + 1) {
            rt_eprintf("SCRDUMP: cannot write %s\n", path);
            dos_close(handle);
            return 1;
        }
    }
    dos_close(handle);
    return 0;
}

} // namespace

int kstpack_main(int argc, char **argv) {
    const char *path = argc > 1 ? argv[1] : "SCREEN.TXT";
    uint16_t segment = bios_data_byte(BIOS_VIDEO_MODE) == MONO_MODE ? 0xB000 : 0xB800;
    uint16_t columns = bios_data_byte(BIOS_COLUMNS);
    uint16_t rows = static_cast<uint16_t>(bios_data_byte(BIOS_ROWS_MINUS_ONE) + 1);
    if (columns == 0 || columns > 132) columns = 80;
    if (rows < 25) rows = 25; // a BIOS without the rows byte has 25
    if (dump(path, segment, columns, rows, false)) return 1;
    return argc > 2 ? dump(argv[2], segment, columns, rows, true) : 0;
}
