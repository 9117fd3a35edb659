// SPDX-License-Identifier: MIT
// Adapter detection and the text screen operations over the emulated PC.
#include "console/screen.h"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "console_fixture.h"
#include "platform/bios.h"
#include "platform/far_mem.h"
#include "platform/seams.h"
#include "timing/delay.h"

namespace {

// Checks screen start-up and text output by choosing an emulated adapter, calling a screen
// function and then reading what it left behind: screen cells, BIOS data bytes, the last BIOS
// video call or the count of port reads. Detection fills the shared console_state, and the later
// operations depend on it, so start() comes before them in a test. A cell is 16 bits, attribute in
// the high byte and character in the low one, with 80 cells to a row. Tests that look for stray
// writes poison the screen first.
class Screen : public ConsoleTest {};

// The underline cursor the adapter gets: shows which table row it uses.
uint16_t underline_cursor() {
    cursor_shape_set(1);
    return platform_last_video_call().cx;
}

TEST_F(Screen, DetectsEachAdapterKind) {
    struct Case {
        const char *name;
        VideoSetup setup;
        uint16_t type;
        uint16_t segment;
        // In the table retrace_wait is 1 just for ADAPTER_CGA, colour_adapter is 0 just for
        // ADAPTER_MONO, and ega_vga is 1 just for ADAPTER_EGA and ADAPTER_VGA. An EGA or VGA in
        // mode 7 counts as mono and so has ega_vga 0.
        uint8_t last_row, retrace_wait, colour_adapter, ega_vga;
        uint16_t underline;
    } cases[] = {
        {"MDA", MDA, ADAPTER_MONO, 0xB000, 24, 0, 0, 0, 0x0B0C},
        {"CGA 80 columns", CGA, ADAPTER_CGA, 0xB800, 24, 1, 1, 0, 0x0607},
        {"CGA 40 columns",
         {false, 0, false, 0x0010, 1, 0},
         ADAPTER_CGA,
         0xB800,
         24,
         1,
         1,
         0,
         0x0607},
        {"CGA in mode 7",
         {false, 0, false, 0x0020, 7, 0},
         ADAPTER_MONO,
         0xB000,
         24,
         0,
         0,
         0,
         0x0B0C},
        {"no display in the equipment word",
         {false, 0, false, 0x0000, 7, 0},
         ADAPTER_NONE,
         0xB800,
         24,
         0,
         1,
         0,
         0x0607},
        {"EGA colour", EGA_COLOUR, ADAPTER_EGA, 0xB800, 24, 0, 1, 1, 0x0607},
        {"EGA 43 rows", EGA_43_ROWS, ADAPTER_EGA, 0xB800, 42, 0, 1, 1, 0x0607},
        {"EGA mono", {false, 0, true, 0x0030, 7, 24}, ADAPTER_MONO, 0xB000, 24, 0, 0, 0, 0x0B0C},
        {"VGA", VGA, ADAPTER_VGA, 0xB800, 24, 0, 1, 1, 0x0607},
        {"VGA in mode 7",
         {true, 0x08, true, 0x0020, 7, 24},
         ADAPTER_MONO,
         0xB000,
         24,
         0,
         0,
         0,
         0x0B0C},
        {"VGA 50 rows",
         {true, 0x07, true, 0x0020, 3, 49},
         ADAPTER_VGA,
         0xB800,
         49,
         0,
         1,
         1,
         0x0607},
        {"MCGA", {true, 0x0B, false, 0x0020, 3, 24}, ADAPTER_MCGA, 0xB800, 24, 0, 1, 0, 0x0607},
        {"display code 00h",
         {true, 0x00, true, 0x0020, 3, 24},
         ADAPTER_NONE,
         0xB800,
         24,
         0,
         1,
         0,
         0x0607},
        {"display code 01h",
         {true, 0x01, true, 0x0020, 3, 24},
         ADAPTER_MONO,
         0xB000,
         24,
         0,
         0,
         0,
         0x0B0C},
        {"display code 04h",
         {true, 0x04, true, 0x0020, 3, 24},
         ADAPTER_EGA,
         0xB800,
         24,
         0,
         1,
         1,
         0x0607},
        {"display code 06h",
         {true, 0x06, true, 0x0020, 3, 24},
         ADAPTER_CGA,
         0xB800,
         24,
         1,
         1,
         0,
         0x0607},
        {"display code FFh",
         {true, 0xFF, false, 0x0020, 3, 0},
         ADAPTER_CGA,
         0xB800,
         24,
         1,
         1,
         0,
         0x0607},
        {"display code FFh in mode 7",
         {true, 0xFF, false, 0x0020, 7, 0},
         ADAPTER_MONO,
         0xB000,
         24,
         0,
         0,
         0,
         0x0B0C},
    };
    // The same console_state is refilled for every case, so a value left over from the previous
    // adapter would show up as a mismatch here.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        start(c.setup);
        EXPECT_EQ(console_state.adapter_type, c.type);
        EXPECT_EQ(console_state.screen_base.p, far_make(c.segment, 0).p);
        EXPECT_EQ(console_state.last_row, c.last_row);
        EXPECT_EQ(console_state.retrace_wait, c.retrace_wait);
        EXPECT_EQ(console_state.colour_adapter, c.colour_adapter);
        EXPECT_EQ(console_state.ega_vga, c.ega_vga);
        // Comes last because it issues a video call of its own and picks its table row from the
        // state checked above.
        EXPECT_EQ(underline_cursor(), c.underline);
    }
}

TEST_F(Screen, InitLeavesTheDelayLoopToTheFirstPause) {
    // The quarter second of calibration belongs to the first pause, so a run
    // that never pauses never spends it.
    delay_calibrated = false;
    // Read just before initialisation, so any delay loop run by screen_init would raise the count.
    uint64_t spins = platform_spin_iterations();
    platform_set_video(&VGA);
    screen_init();
    EXPECT_EQ(platform_spin_iterations(), spins);
    EXPECT_FALSE(delay_calibrated);
}

// Fills every cell of the colour screen's first 60 rows with 'Q'.
void poison_screen() {
    // 60 rows are more than the tallest mode used here, 50 rows, so cells below the visible screen
    // hold the pattern too. 0x4E51 is attribute 0x4E with 'Q' (0x51).
    FarPtr base = far_make(0xB800, 0);
    for (uint32_t cell = 0; cell < 60 * 80; ++cell)
        far_poke16(far_add(base, cell * 2), 0x4E51);
}

TEST_F(Screen, ClearBlanksEveryRowAndNothingBeyond) {
    struct Case {
        const char *name;
        VideoSetup setup;
        // Serves both as the number of cells that must be blank and as the index of the first one
        // that must survive: 25 * 80 = 2000 is column 0 of row 25.
        uint32_t cells;
    } cases[] = {
        {"VGA", VGA, 25 * 80},
        {"EGA 43 rows", EGA_43_ROWS, 43 * 80},
        {"CGA with rows byte 0", CGA, 25 * 80},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        start(c.setup);
        // Poisoned after start() and before the clear, so blanks found below can only come from
        // screen_clear.
        poison_screen();
        screen_clear();
        const uint16_t *cells = platform_screen_cells(0xB800);
        // ASSERT stops at the first wrong cell instead of reporting thousands; it also leaves the
        // test, so later cases are not run.
        for (uint32_t i = 0; i < c.cells; ++i)
            ASSERT_EQ(cells[i], 0x0720) << i;
        EXPECT_EQ(cells[c.cells], 0x4E51);
    }
}

TEST_F(Screen, ClearGoesThroughTheBiosOnlyOnACga) {
    start(VGA);
    // An unchanged call count shows that on a VGA the clear writes the cells without the BIOS.
    uint32_t calls = platform_video_calls();
    screen_clear();
    EXPECT_EQ(platform_video_calls(), calls);

    start(CGA);
    screen_clear();
    VideoRegs scroll = platform_last_video_call();
    // Function 06h with AL = 0 blanks the whole window; BH = 07h is the attribute for the blanks
    // and CX = 0 the top left corner.
    EXPECT_EQ(scroll.ax, 0x0600);
    EXPECT_EQ(scroll.bx, 0x0700);
    EXPECT_EQ(scroll.cx, 0x0000);
    EXPECT_EQ(scroll.dx, 0x184F); // row 24, column 79
}

// Reads characters only, from the colour segment, and runs on into the next row when column +
// length passes 80.
std::string row_text(uint8_t row, uint16_t column, uint16_t length) {
    const uint16_t *cells = platform_screen_cells(0xB800);
    std::string text;
    for (uint16_t i = 0; i < length; ++i)
        text += static_cast<char>(cells[row * 80 + column + i] & 0xFF);
    return text;
}

TEST_F(Screen, PutStoresCharactersWithTheAttributeAndRunsOnIntoTheNextRow) {
    start(VGA);
    // Columns 70 to 79 of row 2 take ten characters, A to J; the other ten begin row 3 at column
    // 0.
    screen_put(70, 2, "ABCDEFGHIJKLMNOPQRST", 0x1E);
    EXPECT_EQ(row_text(2, 70, 10), "ABCDEFGHIJ");
    EXPECT_EQ(row_text(3, 0, 10), "KLMNOPQRST");
    const uint16_t *cells = platform_screen_cells(0xB800);
    EXPECT_EQ(cells[2 * 80 + 70], 0x1E41);
    // The cells on both sides of the text must still be blank, which also relies on start()
    // leaving a cleared screen.
    EXPECT_EQ(cells[2 * 80 + 69], 0x0720);
    EXPECT_EQ(cells[3 * 80 + 10], 0x0720);
    EXPECT_EQ(platform_port_reads(), 0u); // no retrace wait but on a CGA
}

TEST_F(Screen, PutOfAnEmptyTextWritesNothing) {
    // A CGA is used because there a character costs port reads, so a count of 0 shows that no wait
    // was even begun.
    start(CGA);
    poison_screen();
    screen_put(0, 0, "", 0x0F);
    EXPECT_EQ(platform_screen_cells(0xB800)[0], 0x4E51);
    EXPECT_EQ(platform_port_reads(), 0u);
}

TEST_F(Screen, PutOnACgaWaitsForTheRetraceBeforeEveryCharacter) {
    start(CGA);
    // Four characters at two reads each make the 8 expected below; the count is absolute, so it
    // must stand at 0 when the text is put.
    screen_put(0, 0, "snow", 0x07);
    EXPECT_EQ(row_text(0, 0, 4), "snow");
    // The emulated port shows the retrace at every other read.
    EXPECT_EQ(platform_port_reads(), 8u);
}

TEST_F(Screen, PutStopsAtTheEndOfTheScreen) {
    start(VGA);
    poison_screen();
    // Only columns 75 to 79 are left on the last row, so "01234" fits and the rest must be
    // dropped, not wrapped or scrolled.
    screen_put(75, 24, "0123456789", 0x07);
    EXPECT_EQ(row_text(24, 75, 5), "01234");
    const uint16_t *cells = platform_screen_cells(0xB800);
    EXPECT_EQ(cells[25 * 80], 0x4E51); // the cell past the last one is untouched
    // This start would be cell 255 * 80 + 65535 = 85935, far past the screen and too large for 16
    // bits. The check looks at the last poisoned cell, 4799.
    screen_put(0xFFFF, 255, "far off", 0x07);
    EXPECT_EQ(cells[59 * 80 + 79], 0x4E51);
}

TEST_F(Screen, CursorMovesThroughTheBios) {
    start(VGA);
    cursor_set(7, 3);
    EXPECT_EQ(platform_last_video_call().ax, 0x0200);
    // The emulated BIOS keeps the position in its data area, so these bytes confirm that column
    // and row were not swapped.
    EXPECT_EQ(bios_data_byte(0x50), 7); // column of page 0
    EXPECT_EQ(bios_data_byte(0x51), 3); // row
}

TEST_F(Screen, CursorShapesComeFromTheTableRowOfTheAdapter) {
    // Indexed by shape number. 0x2000 hides the cursor, and the others give scan lines for the
    // taller mono character cell or the 8-line colour one.
    const uint16_t mono[] = {0x2000, 0x0B0C, 0x000D, 0x070D};
    const uint16_t colour[] = {0x2000, 0x0607, 0x0007, 0x0307};
    for (const VideoSetup &setup : {MDA, CGA, VGA}) {
        start(setup);
        const uint16_t *expected = console_state.colour_adapter ? colour : mono;
        for (uint8_t shape = 0; shape < 4; ++shape) {
            cursor_shape_set(shape);
            EXPECT_EQ(platform_last_video_call().ax, 0x0100);
            EXPECT_EQ(platform_last_video_call().cx, expected[shape]) << int(shape);
        }
        // Counted after the four valid shapes, so shape 4 must add no call at all.
        uint32_t calls = platform_video_calls();
        cursor_shape_set(4); // beyond the table: nothing to set
        EXPECT_EQ(platform_video_calls(), calls);
    }
}

} // namespace
