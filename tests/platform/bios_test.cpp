// SPDX-License-Identifier: MIT
// The BIOS clock, the busy loop and the speaker of the Linux platform.
#include <cstdint>
#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

#include "platform/bios.h"
#include "platform/hosted/hosted.h"
#include "platform/linux/host.h"
#include "platform/seams.h"

namespace {

constexpr uint32_t TICKS_PER_DAY = 1573040;

uint32_t fixed_ticks() {
    return 0x00170000;
}

class BiosClock : public ::testing::Test {
  protected:
    void TearDown() override { platform_set_tick_source(nullptr); }
};

TEST_F(BiosClock, TickSourceReplacesTheClockUntilReset) {
    platform_set_tick_source(fixed_ticks);
    EXPECT_EQ(bios_ticks(), 0x00170000u);
    EXPECT_EQ(bios_data_byte(0x6E), 0x17); // the same count in the BIOS data area
    platform_set_tick_source(nullptr);
    EXPECT_LT(bios_ticks(), TICKS_PER_DAY);
}

// The start-up setting of whole runs in tests: each read is the next tick,
// so a delay loop calibrated against it pauses for no time.
TEST_F(BiosClock, SteppingTicksFromTheEnvironment) {
    setenv("KSTPACK_TICKS", "step", 1);
    hosted_clock_settings();
    unsetenv("KSTPACK_TICKS");
    uint32_t first = bios_ticks();
    EXPECT_EQ(bios_ticks(), first + 1);
    EXPECT_EQ(bios_ticks(), first + 2);
}

TEST_F(BiosClock, ConversionFromLocalTimeRunsAtThePcRateAndWrapsAtMidnight) {
    struct Case {
        int64_t local_seconds;
        uint32_t microseconds;
        uint32_t ticks;
    } cases[] = {
        {0, 0, 0},
        {0, 54925, 0}, // just short of the first tick (54.925 ms)
        {0, 54926, 1},
        {3600, 0, 65543},   // 1,573,040 / 24 = 65,543.3
        {43200, 0, 786520}, // noon: half a day
        {86399, 999999, TICKS_PER_DAY - 1},
        {86400, 0, 0}, // the next midnight starts again at 0
        {86400 * 20000 + 43200, 0, 786520},
        {-43200, 0, 786520}, // before the epoch still counts from midnight
    };
    for (const Case &c : cases) {
        EXPECT_EQ(linux_ticks_from_local(c.local_seconds, c.microseconds), c.ticks)
            << c.local_seconds << " s " << c.microseconds << " us";
    }
}

TEST_F(BiosClock, RealClockCountsFromLocalMidnight) {
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    int64_t seconds = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    int64_t expected = seconds * TICKS_PER_DAY / 86400;
    int64_t difference = static_cast<int64_t>(bios_ticks()) - expected;
    // Two seconds either way, measured around the day so midnight cannot fail it.
    difference = (difference % TICKS_PER_DAY + TICKS_PER_DAY) % TICKS_PER_DAY;
    EXPECT_TRUE(difference <= 37 || difference >= TICKS_PER_DAY - 37) << difference;
}

TEST(BusyLoop, CountsEveryIteration) {
    uint64_t before = platform_spin_iterations();
    cpu_spin(200);
    cpu_spin(0);
    cpu_spin(65535);
    EXPECT_EQ(platform_spin_iterations() - before, 65735u);
}

TEST(Speaker, KeepsFrequencyWhileOnAndCountsStarts) {
    uint32_t starts = platform_speaker_starts();
    speaker_on(1000);
    EXPECT_EQ(platform_speaker_frequency(), 1000);
    speaker_off();
    EXPECT_EQ(platform_speaker_frequency(), 0);
    speaker_on(440);
    speaker_off();
    EXPECT_EQ(platform_speaker_starts() - starts, 2u);
}

} // namespace
