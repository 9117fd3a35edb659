// SPDX-License-Identifier: MIT
// The text screen: finds the display adapter through the video BIOS, and
// writes text straight into its screen buffer, waiting for the retrace on a
// CGA so that the stores do not show as snow.
#include "console/screen.h"

#include <cstdint>

#include "platform/bios.h"
#include "platform/far_mem.h"

ConsoleState console_state;

namespace {

constexpr uint8_t COLUMNS = 80;
constexpr uint8_t MIN_LAST_ROW = 24;
constexpr uint16_t BLANK_CELL = 0x0720;
constexpr uint8_t BLANK_ATTRIBUTE = 0x07;
constexpr uint16_t CGA_STATUS_PORT = 0x3DA;
constexpr uint8_t STATUS_RETRACE = 0x01;
constexpr uint8_t MONO_VIDEO_MODE = 7;
constexpr uint16_t MONO_SEGMENT = 0xB000;
constexpr uint16_t COLOUR_SEGMENT = 0xB800;
constexpr uint8_t CURSOR_SHAPES = 4;

// Start scan line (high byte) and end scan line (low byte) per shape: hidden,
// underline, full block, lower half. Row: colour_adapter + ega_vga.
constexpr uint16_t CursorShapeTable[3][CURSOR_SHAPES] = {
    {0x2000, 0x0B0C, 0x000D, 0x070D}, // monochrome
    {0x2000, 0x0607, 0x0007, 0x0307}, // CGA, MCGA, none
    {0x2000, 0x0607, 0x0007, 0x0307}, // EGA, VGA
};

uint8_t low_byte(uint16_t word) {
    return static_cast<uint8_t>(word);
}

uint16_t type_of_display_code(uint8_t code) {
    switch (code) {
    case 0x00:
        return ADAPTER_NONE;
    case 0x01:
        return ADAPTER_MONO;
    case 0x04:
    case 0x05:
        return ADAPTER_EGA;
    case 0x07:
    case 0x08:
        return ADAPTER_VGA;
    case 0x0A:
    case 0x0B:
    case 0x0C:
        return ADAPTER_MCGA;
    default:
        return ADAPTER_CGA; // 02h, and every code not named above
    }
}

uint16_t type_of_equipment(uint16_t equipment) {
    switch ((equipment >> 4) & 0x03) { // the initial video mode
    case 1:
    case 2:
        return ADAPTER_CGA;
    case 3:
        return ADAPTER_MONO;
    default:
        return ADAPTER_NONE;
    }
}

// The kind of the active adapter: display combination, else EGA information,
// else the equipment word; any colour adapter in mode 7 counts as monochrome.
uint16_t adapter_detect(void) {
    uint16_t type;
    VideoRegs regs = {0x1A00, 0, 0, 0};
    bios_video(&regs);
    if (low_byte(regs.ax) == 0x1A) {
        type = type_of_display_code(low_byte(regs.bx));
    } else {
        regs = VideoRegs{0x1200, 0x0010, 0, 0};
        bios_video(&regs);
        if (regs.bx != 0x0010)
            type = ADAPTER_EGA; // the call changed BX: an EGA answered
        else
            type = type_of_equipment(bios_equipment());
    }
    if (type >= ADAPTER_CGA && type <= ADAPTER_MCGA) {
        regs = VideoRegs{0x0F00, 0, 0, 0};
        bios_video(&regs);
        if (low_byte(regs.ax) == MONO_VIDEO_MODE) type = ADAPTER_MONO;
    }
    return type;
}

uint16_t screen_cells(void) {
    return static_cast<uint16_t>(COLUMNS * (console_state.last_row + 1));
}

} // namespace

void screen_init(void) {
    ConsoleState state = {};
    state.adapter_type = adapter_detect();
    if (state.adapter_type == ADAPTER_MONO) {
        state.screen_base = far_make(MONO_SEGMENT, 0);
    } else {
        state.screen_base = far_make(COLOUR_SEGMENT, 0);
        state.colour_adapter = 1;
        state.ega_vga =
            state.adapter_type == ADAPTER_EGA || state.adapter_type == ADAPTER_VGA ? 1 : 0;
    }
    state.retrace_wait = state.adapter_type == ADAPTER_CGA ? 1 : 0;
    uint8_t rows_byte = bios_data_byte(0x84);
    state.last_row = rows_byte < MIN_LAST_ROW ? MIN_LAST_ROW : rows_byte;
    console_state = state;
}

void screen_clear(void) {
    if (console_state.retrace_wait) {
        // The BIOS blanks the CGA screen without snow.
        VideoRegs regs = {0x0600, static_cast<uint16_t>(BLANK_ATTRIBUTE << 8), 0x0000,
                          static_cast<uint16_t>(console_state.last_row << 8 | (COLUMNS - 1))};
        bios_video(&regs);
        return;
    }
    if (far_is_null(console_state.screen_base)) return; // screen_init has not run
    uint16_t cells = screen_cells();
    for (uint16_t cell = 0; cell < cells; ++cell)
        far_poke16(far_add(console_state.screen_base, cell * 2u), BLANK_CELL);
}

void screen_put(uint16_t column, uint8_t row, const char *text, uint8_t attribute) {
    if (!text || far_is_null(console_state.screen_base)) return;
    // Text runs on into the next row, but stops at the end of the screen
    // rather than overwrite what lies beyond the screen buffer.
    uint32_t cell = static_cast<uint32_t>(row) * COLUMNS + column;
    uint32_t end = screen_cells();
    for (; *text && cell < end; ++text, ++cell) {
        if (console_state.retrace_wait) {
            while ((port_in(CGA_STATUS_PORT) & STATUS_RETRACE) == 0) {
            }
        }
        far_poke16(far_add(console_state.screen_base, cell * 2),
                   static_cast<uint16_t>(attribute << 8 | static_cast<uint8_t>(*text)));
    }
}

void cursor_set(uint16_t column, uint8_t row) {
    VideoRegs regs = {0x0200, 0x0000, 0, static_cast<uint16_t>(row << 8 | low_byte(column))};
    bios_video(&regs);
}

void cursor_shape_set(uint8_t shape) {
    if (shape >= CURSOR_SHAPES) return; // no such entry in the table
    uint8_t table_row = static_cast<uint8_t>(console_state.colour_adapter + console_state.ega_vga);
    if (table_row > 2) table_row = 2;
    VideoRegs regs = {0x0100, 0, CursorShapeTable[table_row][shape], 0};
    bios_video(&regs);
}
