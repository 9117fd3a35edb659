// SPDX-License-Identifier: MIT
// The fatal exit: tone, screen, cursor, the ENDKST report and the exit with
// status 99 through the exit handlers, observed through the exit hook (or the
// real exit in a child process).
#include "console/fatal.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "console_fixture.h"
#include "platform/bios.h"
#include "platform/dos_file.h"
#include "platform/runtime.h"
#include "platform/seams.h"
#include "support/scratch_host.h"
#include "support/temp_tree.h"

namespace {

int exit_status = -1;
int handler_runs = 0;

void count_handler() {
    ++handler_runs;
}

class FatalExit : public ConsoleTest {
  protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        platform_reset_exit_handlers();
        exit_status = -1;
        handler_runs = 0;
        start(VGA);
    }
    void TearDown() override {
        platform_reset_exit_handlers();
        ConsoleTest::TearDown();
    }
    // Runs fatal_exit up to the runtime's exit; true once the exit was reached.
    bool run_fatal(const char *message) {
        rt_atexit(count_handler);
        exit_status =
            platform_catch_exit([](void *text) { fatal_exit(static_cast<const char *>(text)); },
                                const_cast<char *>(message));
        return exit_status != -1;
    }
    std::string row(uint8_t number) const {
        const uint16_t *cells = platform_screen_cells(0xB800) + number * 80;
        std::string text;
        for (int i = 0; i < 80; ++i)
            text += static_cast<char>(cells[i] & 0xFF);
        return text;
    }
    // The attributes of a row: 0x0F for the report, 0x07 for the blanks.
    std::string attributes(uint8_t number) const {
        const uint16_t *cells = platform_screen_cells(0xB800) + number * 80;
        std::string text;
        for (int i = 0; i < 80; ++i)
            text += (cells[i] >> 8) == 0x0F ? 'F' : (cells[i] >> 8) == 0x07 ? '7' : '?';
        return text;
    }
    // What a finished fatal exit leaves, apart from ENDKST.
    void expect_report_on_screen(const std::string &message) {
        EXPECT_EQ(exit_status, 99);
        EXPECT_EQ(handler_runs, 1);
        EXPECT_EQ(row(0), message + std::string(80 - message.size(), ' '));
        EXPECT_EQ(attributes(0),
                  std::string(message.size(), 'F') + std::string(80 - message.size(), '7'));
        EXPECT_EQ(row(1), "Exiting to DOS!" + std::string(65, ' '));
        EXPECT_EQ(attributes(1), std::string(15, 'F') + std::string(65, '7'));
        for (uint8_t r = 2; r < 25; ++r) {
            EXPECT_EQ(row(r), std::string(80, ' ')) << int(r);
            EXPECT_EQ(attributes(r), std::string(80, '7')) << int(r);
        }
        EXPECT_EQ(bios_data_byte(0x50), 0); // cursor at column 0 of row 3
        EXPECT_EQ(bios_data_byte(0x51), 3);
        EXPECT_EQ(bios_data_byte(0x61), 0x06); // underline: scan lines 6 to 7
        EXPECT_EQ(bios_data_byte(0x60), 0x07);
        EXPECT_EQ(platform_speaker_starts() - speaker_starts_, 1u);
        EXPECT_EQ(platform_speaker_frequency(), 0); // the tone is over
    }

    TempTree tree_;
    ScratchHost host_{tree_.path()};
    uint32_t speaker_starts_ = platform_speaker_starts();
};

TEST_F(FatalExit, ReportsOnTheScreenAndInEndkst) {
    struct Case {
        const char *message;
        size_t size;
    } cases[] = {
        {"Unable to open KESTRAN.DAT", 43},
        {"", 17},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        exit_status = -1;
        handler_runs = 0;
        speaker_starts_ = platform_speaker_starts();
        screen_put(0, 10, "left over from before", 0x70);
        ASSERT_TRUE(run_fatal(c.message));
        expect_report_on_screen(c.message);
        std::string report = tree_.read("ENDKST");
        EXPECT_EQ(report.size(), c.size);
        EXPECT_EQ(report, std::string("ABNORMAL EXIT\r\n") + c.message + "\r\n");
    }
}

TEST_F(FatalExit, ReplacesAnOlderReport) {
    tree_.write("ENDKST", "ABNORMAL EXIT\r\n" + std::string(200, 'x') + "\r\n");
    ASSERT_TRUE(run_fatal("Wrong version of KESTRAN.DAT file"));
    EXPECT_EQ(tree_.read("ENDKST"), "ABNORMAL EXIT\r\nWrong version of KESTRAN.DAT file\r\n");
}

TEST_F(FatalExit, AReadOnlyOlderReportIsLeftAsItWas) {
    // DOS refuses to cut a read-only file, once: the refusal is no cause to
    // try again.
    tree_.write("ENDKST", "ABNORMAL EXIT\r\nan older report\r\n");
    ASSERT_EQ(dos_set_attributes("ENDKST", DOS_ATTR_READONLY), 0);
    uint32_t creates = platform_calls(SVC_CREATE);
    ASSERT_TRUE(run_fatal("Unable to open KESTRAN.DAT"));
    expect_report_on_screen("Unable to open KESTRAN.DAT");
    EXPECT_EQ(platform_calls(SVC_CREATE) - creates, 1u);
    EXPECT_EQ(tree_.read("ENDKST"), "ABNORMAL EXIT\r\nan older report\r\n");
    dos_set_attributes("ENDKST", 0);
}

TEST_F(FatalExit, DirectoryWithoutRoomForTheReportChangesNothingElse) {
    // Created once, without retries, even for an error that invites a retry.
    platform_fail_call(SVC_CREATE, 1, 32);
    uint32_t creates = platform_calls(SVC_CREATE);
    ASSERT_TRUE(run_fatal("Unable to open CNAMES.@@@ file"));
    EXPECT_EQ(platform_calls(SVC_CREATE) - creates, 1u);
    expect_report_on_screen("Unable to open CNAMES.@@@ file");
    EXPECT_FALSE(tree_.exists("ENDKST"));
}

TEST_F(FatalExit, RemovedCurrentDirectoryLeavesNoReport) {
    tree_.mkdir("gone");
    std::filesystem::current_path(tree_.at("gone"));
    std::filesystem::remove(tree_.at("gone"));
    ASSERT_TRUE(run_fatal("Unable to open CNAMES.ADD file"));
    expect_report_on_screen("Unable to open CNAMES.ADD file");
    EXPECT_FALSE(tree_.exists("gone/ENDKST"));
}

void fatal_through_the_real_exit() {
    fatal_exit("Unable to open KESTRAN.DAT");
}

// Stderr shows the screen but its "Exiting to DOS!", which a Linux or
// Windows user does not return to; the screen itself keeps it (above).
TEST_F(FatalExit, RealExitShowsTheScreenOnStderrWithStatus99) {
    EXPECT_EXIT(fatal_through_the_real_exit(), testing::ExitedWithCode(99),
                "^kstpack: Unable to open KESTRAN.DAT\n$");
    EXPECT_EQ(tree_.read("ENDKST").size(), 43u);
}

} // namespace
