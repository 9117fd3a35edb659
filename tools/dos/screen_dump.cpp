// SCRDUMP.EXE [FILE]: writes the characters of the text screen, one line per
// row without trailing blanks, into FILE (SCREEN.TXT by default), so that a
// test can read back what a DOS program showed on the screen.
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

} // namespace

int kstpack_main(int argc, char **argv) {
    const char *path = argc > 1 ? argv[1] : "SCREEN.TXT";
    uint16_t segment = bios_data_byte(BIOS_VIDEO_MODE) == MONO_MODE ? 0xB000 : 0xB800;
    uint16_t columns = bios_data_byte(BIOS_COLUMNS);
    uint16_t rows = static_cast<uint16_t>(bios_data_byte(BIOS_ROWS_MINUS_ONE) + 1);
    if (columns == 0 || columns > 132) columns = 80;
    if (rows < 25) rows = 25; // a BIOS without the rows byte has 25

    int16_t handle = dos_create(path, 0);
    if (handle < 0) {
        rt_eprintf("SCRDUMP: cannot create %s\n", path);
        return 1;
    }
    FarPtr cell = far_make(segment, 0);
    char line[134];
    for (uint16_t row = 0; row < rows; ++row) {
        uint16_t length = 0, used = 0;
        for (uint16_t column = 0; column < columns; ++column) {
            char c = static_cast<char>(far_peek8(cell));
            cell = far_add(cell, 2);
            line[length++] = c;
            if (c != ' ' && c != 0) used = length;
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
