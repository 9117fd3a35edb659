// SPDX-License-Identifier: MIT
// The emulated display: video BIOS answers per adapter, the text screen
// memory, the status port, and the screen shown on stderr at exit.
#include <cstdint>
#include <cstring>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/bios.h"
#include "platform/far_mem.h"
#include "platform/runtime.h"
#include "platform/seams.h"

namespace {

// Drives the emulated display as a DOS program would, through BIOS registers, screen memory and
// ports, and compares the results with the cells and call records that the platform seams expose.
// Setting the video up again gives blank screens and restarts the call count, so the fixture does
// it on both sides of each test. Tests of the output at exit run in a child process, because
// rt_exit ends the process; there the screen is written first and the exit turns it into lines on
// stderr.
class VideoBios : public ::testing::Test {
  protected:
    void SetUp() override { platform_set_video(nullptr); }
    void TearDown() override { platform_set_video(nullptr); }
};

// Passes the registers by value and returns them as the BIOS left them, so one expression can make
// a call and check a result. The high byte of ax selects the function.
VideoRegs call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    VideoRegs regs = {ax, bx, cx, dx};
    bios_video(&regs);
    return regs;
}

// A cell is two bytes, the attribute high and the character low: "A" in 0x1E at row 1, column 2
// goes to byte offset (80 + 2) * 2 = 164 as 0x1E41. The cast to uint8_t keeps a character above
// 0x7F from spreading its sign into the attribute. Nothing wraps or clips, so the caller keeps the
// text within the screen.
void write_text(uint16_t segment, int row, int column, const char *text, uint8_t attribute) {
    FarPtr cell = far_make(segment, static_cast<uint16_t>((row * 80 + column) * 2));
    for (; *text; ++text, cell = far_add(cell, 2))
        far_poke16(cell, static_cast<uint16_t>(attribute << 8 | static_cast<uint8_t>(*text)));
}

TEST_F(VideoBios, AnswersAsTheDisplaySetUp) {
    // An adapter that lacks a function leaves the registers as they came: AX stays 0x1A00 without
    // a VGA, and BX stays 0x0010 without an EGA. In mode_ax the high byte is the column count,
    // 0x50 for 80, and the low byte is the mode.
    struct Case {
        const char *name;
        VideoSetup setup;
        uint16_t combination_ax, combination_bx; // after AX=1A00h, BX=0
        uint16_t ega_bx;                         // after AH=12h, BX=0010h
        uint16_t mode_ax;                        // after AH=0Fh
    } cases[] = {
        {"VGA colour", {true, 0x08, true, 0x0020, 3, 24}, 0x1A1A, 0x0008, 0x0003, 0x5003},
        {"VGA mono", {true, 0x07, true, 0x0030, 7, 24}, 0x1A1A, 0x0007, 0x0103, 0x5007},
        {"EGA 43 rows", {false, 0, true, 0x0020, 3, 42}, 0x1A00, 0x0000, 0x0003, 0x5003},
        {"CGA", {false, 0, false, 0x0020, 3, 0}, 0x1A00, 0x0000, 0x0010, 0x5003},
        {"MDA", {false, 0, false, 0x0030, 7, 0}, 0x1A00, 0x0000, 0x0010, 0x5007},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        platform_set_video(&c.setup);
        VideoRegs combination = call(0x1A00);
        EXPECT_EQ(combination.ax, c.combination_ax);
        EXPECT_EQ(combination.bx, c.combination_bx);
        EXPECT_EQ(call(0x1200, 0x0010).bx, c.ega_bx);
        EXPECT_EQ(call(0x0F00).ax, c.mode_ax);
        EXPECT_EQ(bios_equipment(), c.setup.equipment);
        EXPECT_EQ(bios_data_byte(0x84), c.setup.rows_byte);
        EXPECT_EQ(bios_data_byte(0x49), c.setup.video_mode);
        // Just the three BIOS calls above count, not the equipment or data area reads, and the
        // count starts again with each setup.
        EXPECT_EQ(platform_video_calls(), 3u);
    }
}

TEST_F(VideoBios, DefaultIsAVgaInMode3With25Rows) {
    EXPECT_EQ(call(0x1A00).bx, 0x0008);
    EXPECT_EQ(call(0x0F00).ax & 0xFF, 3);
    EXPECT_EQ(bios_data_byte(0x84), 24);
}

TEST_F(VideoBios, ScreenSegmentsReachOneVideoMemory) {
    EXPECT_EQ(far_make(0xB800, 0).p,
              reinterpret_cast<const uint8_t *>(platform_screen_cells(0xB800)));
    EXPECT_EQ(far_make(0xB000, 0x8000).p, far_make(0xB800, 0).p); // same address, as on a PC
    EXPECT_TRUE(far_is_null(far_make(0x1234, 0)));
    write_text(0xB800, 1, 2, "A", 0x1E);
    EXPECT_EQ(platform_screen_cells(0xB800)[82], 0x1E41);
    EXPECT_EQ(platform_screen_cells(0xB000)[82], 0x0720); // the mono screen is apart
    platform_set_video(nullptr);
    EXPECT_EQ(platform_screen_cells(0xB800)[82], 0x0720); // a fresh machine is blank
}

TEST_F(VideoBios, ScrollBlanksOrMovesTheWindowOfTheActiveScreen) {
    for (int row = 0; row < 25; ++row)
        write_text(0xB800, row, 0, "ABCDEFGH", 0x07);
    // CX holds the top left corner and DX the bottom right, row in the high byte and column in the
    // low. A line count of 0 in AL blanks the whole window with the attribute in BH, giving
    // 0x1E20. The checks look just inside and just outside the edges.
    call(0x0600, 0x1E00, 0x0102, 0x0305); // blank rows 1-3, columns 2-5
    const uint16_t *cells = platform_screen_cells(0xB800);
    EXPECT_EQ(cells[0 * 80 + 2], 0x0743);
    EXPECT_EQ(cells[1 * 80 + 1], 0x0742);
    EXPECT_EQ(cells[1 * 80 + 2], 0x1E20);
    EXPECT_EQ(cells[3 * 80 + 5], 0x1E20);
    EXPECT_EQ(cells[3 * 80 + 6], 0x0747);
    EXPECT_EQ(cells[4 * 80 + 2], 0x0743);

    // Row 0 takes the blanked cells of row 1, row 3 takes the letters of row 4, and row 4 is
    // filled with blanks in the new attribute 0x07.
    call(0x0601, 0x0700, 0x0000, 0x0407); // up one line in rows 0-4
    EXPECT_EQ(cells[0 * 80 + 2], 0x1E20);
    EXPECT_EQ(cells[3 * 80 + 2], 0x0743);
    EXPECT_EQ(cells[4 * 80 + 0], 0x0720);

    call(0x0600, 0x7000, 0x0000, 0xFFFF); // a window beyond the screen is cut to it
    EXPECT_EQ(cells[24 * 80 + 79], 0x7020);
    // The first cell after row 24 must be untouched, while the recorded call still shows DX as it
    // was passed, not as it was cut.
    EXPECT_EQ(cells[25 * 80], 0x0720);
    EXPECT_EQ(platform_last_video_call().dx, 0xFFFF);
}

TEST_F(VideoBios, MonoModeScrollsTheMonoScreen) {
    VideoSetup mda = {false, 0, false, 0x0030, 7, 0};
    platform_set_video(&mda);
    // Written to the colour screen although mode 7 makes the mono one active: the X must survive
    // as 0x0758, which shows that the scroll went elsewhere.
    write_text(0xB800, 0, 0, "X", 0x07);
    call(0x0600, 0x0700, 0x0000, 0x184F);
    EXPECT_EQ(platform_screen_cells(0xB000)[0], 0x0720);
    EXPECT_EQ(platform_screen_cells(0xB800)[0], 0x0758);
}

TEST_F(VideoBios, CursorLandsInTheBiosDataArea) {
    call(0x0200, 0x0000, 0, 0x0305); // row 3, column 5
    call(0x0100, 0, 0x0B0C);
    // Both pairs are stored low byte first: column before row, and the cursor's end line before
    // its start line.
    EXPECT_EQ(bios_data_byte(0x50), 5);
    EXPECT_EQ(bios_data_byte(0x51), 3);
    EXPECT_EQ(bios_data_byte(0x61), 0x0B);
    EXPECT_EQ(bios_data_byte(0x60), 0x0C);
    EXPECT_EQ(platform_last_video_call().ax, 0x0100);
    EXPECT_EQ(platform_last_video_call().cx, 0x0B0C);
}

TEST_F(VideoBios, StatusPortShowsARetraceAtEveryOtherRead) {
    EXPECT_EQ(port_in(0x3DA) & 1, 0);
    EXPECT_EQ(port_in(0x3DA) & 1, 1);
    EXPECT_EQ(port_in(0x3DA) & 1, 0);
    EXPECT_EQ(port_in(0x3DA) & 1, 1);
    EXPECT_EQ(port_in(0x61), 0xFF); // nothing else answers
    EXPECT_EQ(platform_port_reads(), 4u);
}

// The runs that end through the real exit, each in a child process.
void exit_after_fatal_screen() {
    // The rows byte of 42 makes row 42 the last one, so the Z below is still on the screen.
    VideoSetup ega43 = {false, 0, true, 0x0020, 3, 42};
    platform_set_video(&ega43);
    write_text(0xB800, 0, 0, "Unable to open KESTRAN.DAT", 0x0F);
    write_text(0xB800, 1, 0, "Exiting to DOS!", 0x0F);
    // Row 2 stays empty and gets no line at exit. In this row the four leading columns are kept,
    // the tab and the bell each come out as a question mark, and the trailing blank is dropped.
    write_text(0xB800, 3, 4, "tab\tbel\x07 ", 0x07);
    write_text(0xB800, 42, 79, "Z", 0x07); // the last cell of 43 rows
    rt_exit(99);
}

void exit_after_blank_screen() {
    write_text(0xB800, 5, 0, "    ", 0x70); // blanks in any colour are blank
    rt_exit(0);
}

// The setup is still the default colour one, so the mono screen has to be shown even when it is
// not the active one.
void exit_after_mono_screen() {
    write_text(0xB000, 0, 0, "mono", 0x07);
    rt_exit(1);
}

// Standard output shares standard error here, as in a terminal or cron mail.
void exit_after_progress(const char *progress) {
    // Must come before the printing: the death test matches standard error alone, and this puts
    // the progress text into the same stream, ahead of the screen.
    dup2(2, 1);
    rt_printf("%s", progress);
    write_text(0xB800, 0, 0, "fatal", 0x0F);
    rt_exit(99);
}

TEST_F(VideoBios, ExitStartsTheScreenOnANewLineAfterAnUnfinishedProgressLine) {
    EXPECT_EXIT(exit_after_progress("\nscanning conference configuration..."),
                testing::ExitedWithCode(99),
                "^\nscanning conference configuration\\.\\.\\.\nkstpack: fatal\n$");
    // The progress text already ends its line here, so a further newline would leave an empty line
    // and fail the match.
    EXPECT_EXIT(exit_after_progress("\ndone.\n"), testing::ExitedWithCode(99),
                "^\ndone\\.\nkstpack: fatal\n$");
    std::string long_line(2000, 'x'); // beyond any local formatting room
    EXPECT_EXIT(exit_after_progress(long_line.c_str()), testing::ExitedWithCode(99),
                "^x{2000}\nkstpack: fatal\n$");
}

TEST_F(VideoBios, ExitShowsTheWrittenRowsOnStderr) {
    EXPECT_EXIT(exit_after_fatal_screen(), testing::ExitedWithCode(99),
                "^kstpack: Unable to open KESTRAN.DAT\nkstpack: Exiting to DOS!\n"
                "kstpack:     tab\\?bel\\?\nkstpack:  {79}Z\n$");
}

TEST_F(VideoBios, ExitWithABlankScreenShowsNothing) {
    EXPECT_EXIT(exit_after_blank_screen(), testing::ExitedWithCode(0), "^$");
}

TEST_F(VideoBios, ExitShowsTheMonoScreenToo) {
    EXPECT_EXIT(exit_after_mono_screen(), testing::ExitedWithCode(1), "^kstpack: mono\n$");
}

} // namespace
