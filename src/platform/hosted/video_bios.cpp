// SPDX-License-Identifier: MIT
// The video BIOS, the equipment word, the BIOS data area and the CGA status
// port of the emulated PC, answering as the display that platform_set_video
// describes (by default a VGA in mode 3 with 25 rows).
#include <cstdint>
#include <cstring>

#include "platform/bios.h"
#include "platform/hosted/hosted.h"
#include "platform/seams.h"

namespace {

constexpr VideoSetup DEFAULT_VIDEO = {
    true,   // display combination call answers
    0x08,   // VGA with colour display
    true,   // EGA information call answers
    0x0020, // initial video mode 80x25 colour
    3,      // 80x25 colour text
    24,     // 25 rows
};
constexpr uint8_t MONO_MODE = 7;
constexpr uint8_t COLUMNS = 80;
constexpr int PAGES = 8;
constexpr uint16_t CGA_STATUS_PORT = 0x3DA;

VideoSetup video = DEFAULT_VIDEO;
uint8_t cursor_position[PAGES][2]; // column, row per display page
uint16_t cursor_shape = 0x0607;    // start line high, end line low
uint32_t video_calls = 0;
VideoRegs last_call = {};
uint32_t port_reads = 0;

uint8_t low(uint16_t word) {
    return static_cast<uint8_t>(word);
}
uint8_t high(uint16_t word) {
    return static_cast<uint8_t>(word >> 8);
}
uint16_t make_word(uint8_t high_byte, uint8_t low_byte) {
    return static_cast<uint16_t>(high_byte << 8 | low_byte);
}

bool mono_mode(void) {
    return video.video_mode == MONO_MODE;
}
uint16_t active_segment(void) {
    return mono_mode() ? 0xB000 : 0xB800;
}

// AH=06h: moves the window's rows up by lines (0 blanks it) and fills the
// rows opened at the bottom with blanks of the attribute.
void scroll_up(const VideoRegs &regs) {
    int lines = low(regs.ax);
    uint8_t attribute = high(regs.bx);
    int top = high(regs.cx), left = low(regs.cx);
    int bottom = high(regs.dx), right = low(regs.dx);
    int last_row = hosted_video_rows() - 1;
    if (right >= COLUMNS) right = COLUMNS - 1;
    if (bottom > last_row) bottom = last_row;
    if (top > bottom || left > right) return;
    int height = bottom - top + 1;
    if (lines == 0 || lines > height) lines = height;
    uint16_t *cells = hosted_video_cells(active_segment());
    uint16_t blank = make_word(attribute, ' ');
    for (int row = top; row <= bottom; ++row) {
        for (int column = left; column <= right; ++column) {
            int from = row + lines;
            cells[row * COLUMNS + column] = from <= bottom ? cells[from * COLUMNS + column] : blank;
        }
    }
}

} // namespace

uint8_t hosted_video_rows(void) {
    // An older BIOS leaves the rows byte at 0: its screens have 25 rows.
    return static_cast<uint8_t>((video.rows_byte < 24 ? 24 : video.rows_byte) + 1);
}

void bios_video(VideoRegs *regs) {
    ++video_calls;
    last_call = *regs;
    switch (high(regs->ax)) {
    case 0x01: // set cursor shape
        cursor_shape = regs->cx;
        break;
    case 0x02: // set cursor position
        if (high(regs->bx) < PAGES) {
            cursor_position[high(regs->bx)][0] = low(regs->dx);
            cursor_position[high(regs->bx)][1] = high(regs->dx);
        }
        break;
    case 0x06:
        scroll_up(*regs);
        break;
    case 0x0F: // current video mode: AL mode, AH columns, BH page
        regs->ax = make_word(COLUMNS, video.video_mode);
        regs->bx = make_word(0, low(regs->bx));
        break;
    case 0x12: // EGA information: BH colour (0) or mono (1), BL memory (3: 256 KiB)
        if (low(regs->bx) == 0x10 && video.has_ega_info) {
            regs->bx = make_word(mono_mode() ? 1 : 0, 3);
            regs->cx = 0x0009; // feature bits 0, switches 9
        }
        break;
    case 0x1A: // display combination: AL 1Ah, BL active, BH inactive display
        if (low(regs->ax) == 0x00 && video.has_display_combination) {
            regs->ax = make_word(high(regs->ax), 0x1A);
            regs->bx = make_word(0, video.display_code);
        }
        break;
    default: // a BIOS without the function leaves the registers alone
        break;
    }
}

uint16_t bios_equipment(void) {
    return video.equipment;
}

uint8_t bios_data_byte(uint16_t offset) {
    uint32_t ticks = bios_ticks();
    switch (offset) {
    case 0x10:
        return low(video.equipment);
    case 0x11:
        return high(video.equipment);
    case 0x49:
        return video.video_mode;
    case 0x4A:
        return COLUMNS;
    case 0x60:
        return low(cursor_shape); // end line
    case 0x61:
        return high(cursor_shape); // start line
    case 0x63:
        return mono_mode() ? 0xB4 : 0xD4; // CRT controller port
    case 0x64:
        return 0x03;
    case 0x6C:
    case 0x6D:
    case 0x6E:
    case 0x6F:
        return static_cast<uint8_t>(ticks >> (8 * (offset - 0x6C)));
    case 0x84:
        return video.rows_byte;
    default:
        if (offset >= 0x50 && offset < 0x50 + 2 * PAGES)
            return cursor_position[(offset - 0x50) / 2][(offset - 0x50) % 2];
        return 0;
    }
}

uint8_t port_in(uint16_t port) {
    if (port != CGA_STATUS_PORT) return 0xFF; // nothing answers there
    // Bits 0 (display enable off) and 3 (vertical retrace) go on at every
    // other read, so a poll for the retrace ends after two reads.
    ++port_reads;
    return (port_reads % 2 == 0) ? 0x09 : 0x00;
}

void platform_set_video(const VideoSetup *setup) {
    video = setup ? *setup : DEFAULT_VIDEO;
    hosted_video_memory_reset();
    memset(cursor_position, 0, sizeof cursor_position);
    cursor_shape = mono_mode() ? 0x0B0C : 0x0607;
    video_calls = 0;
    last_call = VideoRegs{};
    port_reads = 0;
}

uint32_t platform_port_reads(void) {
    return port_reads;
}
uint32_t platform_video_calls(void) {
    return video_calls;
}
VideoRegs platform_last_video_call(void) {
    return last_call;
}
