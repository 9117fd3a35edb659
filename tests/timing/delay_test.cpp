// SPDX-License-Identifier: MIT
// The delay loop against a fake BIOS tick: the calibration's measurement,
// its midnight rule, the first pause that calibrates, and waits counted in
// spin iterations.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/seams.h"
#include "support/no_pauses.h"
#include "timing/delay.h"

namespace {

constexpr uint32_t TICKS_PER_DAY = 1573040;
constexpr uint32_t PASS = 200; // iterations of cpu_spin in one pass

// A clock driven by the work done: every spin iteration and every read of
// the tick costs one unit of time. It returns to 0 at midnight, and jumps far
// ahead if it is read absurdly often, so that a calibration that never ends
// fails instead of hanging.
struct FakeClock {
    uint32_t start;
    uint64_t units_per_tick;
    uint64_t spins_at_start;
    uint64_t reads;
    uint32_t last;
    bool wrapped;
    bool speaker_heard; // the speaker was on at a read of the tick
};
FakeClock fake;

uint32_t fake_ticks(void) {
    if (++fake.reads > 500000000) return 0xFFFFFFF0u;
    if (platform_speaker_frequency() != 0) fake.speaker_heard = true;
    uint64_t units = platform_spin_iterations() - fake.spins_at_start + fake.reads;
    uint64_t ticks = fake.start + units / fake.units_per_tick;
    if (ticks >= TICKS_PER_DAY) fake.wrapped = true;
    fake.last = static_cast<uint32_t>(ticks % TICKS_PER_DAY);
    return fake.last;
}

class DelayLoop : public ::testing::Test {
  protected:
    void SetUp() override { uncalibrate(); }
    void TearDown() override {
        platform_set_tick_source(nullptr);
        delay_without_pauses();
    }
    static void uncalibrate() {
        delay_calibration = 0;
        delay_calibrated = false;
    }
    static void calibrated_as(uint32_t passes) {
        delay_calibration = passes;
        delay_calibrated = true;
    }
    // A fake clock on which a tick lasts about `passes` passes.
    static void use_fake_clock(uint32_t start, uint32_t passes) {
        fake = FakeClock{start, uint64_t{passes} * PASS, platform_spin_iterations(), 0, 0, false,
                         false};
        platform_set_tick_source(fake_ticks);
    }
    // Calibrates against the fake clock; the number of passes it ran.
    uint64_t calibrate(uint32_t start, uint32_t passes) {
        use_fake_clock(start, passes);
        uint64_t before = platform_spin_iterations();
        delay_calibrate();
        EXPECT_TRUE(delay_calibrated);
        return (platform_spin_iterations() - before) / PASS;
    }
    // Four ticks of `per_tick` passes each, less what the tick reads cost,
    // and up to 15 passes more where the tick is read after every 16th.
    static void expect_four_ticks(uint64_t passes, uint64_t per_tick) {
        EXPECT_GE(passes, 4 * per_tick * PASS / (PASS + 1) - 1);
        EXPECT_LE(passes, 4 * per_tick + 16);
    }
};

TEST_F(DelayLoop, CalibrationMeasuresFourWholeTicks) {
    struct Case {
        uint32_t start;
        uint32_t per_tick;
        const char *why;
    } cases[] = {
        {1000, 50, "a slow processor: 200 passes in four ticks"},
        {1000, 20000, "80000 passes, more than a 16-bit counter holds"},
        {0x7FFE, 20000, "the low word passes 7FFFh to 8000h"},
        {0xFFFE, 20000, "the low word carries into the high word"},
        {0x180000 - 6, 50, "the target is the last tick before the last ten seconds"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        uint64_t passes = calibrate(c.start, c.per_tick);
        expect_four_ticks(passes, c.per_tick);
        EXPECT_EQ(delay_calibration, passes * 455 / 10000);
        EXPECT_FALSE(fake.wrapped);
    }
}

TEST_F(DelayLoop, CalibrationNearMidnightWaitsForTheNewDay) {
    // A target in the last ten seconds before midnight (count 180000h and
    // on) could never be reached: the calibration waits until the count has
    // returned to 0 and then measures four ticks as usual.
    for (uint32_t start : {0x180000u - 5, 0x180050u, TICKS_PER_DAY - 1}) {
        SCOPED_TRACE(start);
        uint64_t passes = calibrate(start, 50);
        EXPECT_TRUE(fake.wrapped);
        EXPECT_LT(fake.last, 10u);
        expect_four_ticks(passes, 50);
    }
}

TEST_F(DelayLoop, WaitRunsCalibratedPassesPerUnit) {
    struct Case {
        uint32_t calibration;
        uint16_t units;
        uint64_t passes;
    } cases[] = {{7, 0, 0}, {7, 1, 7}, {7, 25, 175}, {7, 300, 2100}, {0, 65535, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.units);
        calibrated_as(c.calibration);
        uint64_t before = platform_spin_iterations();
        delay_wait(c.units);
        EXPECT_EQ(platform_spin_iterations() - before, c.passes * PASS);
    }
}

TEST_F(DelayLoop, FirstPauseCalibratesAndStillLastsItsLength) {
    // Four ticks of 50 passes each: a calibration of 200 x 455 / 10000 = 9
    // passes per unit, give or take the cost of the tick reads.
    struct Case {
        const char *name;
        void (*pause)(void);
        uint16_t units;
    } cases[] = {
        {"a retry's pause", [] { delay_wait(25); }, 25},
        {"the fatal exit's tone", [] { tone(1000, 30); }, 30},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        uncalibrate();
        use_fake_clock(1000, 50);
        uint64_t before = platform_spin_iterations();
        c.pause();
        ASSERT_TRUE(delay_calibrated);
        EXPECT_NE(fake.reads, 0u);
        EXPECT_FALSE(fake.speaker_heard); // a tone is not lengthened by the measuring
        uint64_t passes = (platform_spin_iterations() - before) / PASS;
        uint64_t calibration_passes = passes - uint64_t{c.units} * delay_calibration;
        EXPECT_GE(delay_calibration, 8u);
        expect_four_ticks(calibration_passes, 50);
        EXPECT_EQ(delay_calibration, calibration_passes * 455 / 10000);

        // Later pauses wait without measuring again.
        uint64_t reads = fake.reads;
        before = platform_spin_iterations();
        c.pause();
        EXPECT_EQ(fake.reads, reads);
        EXPECT_EQ(platform_spin_iterations() - before,
                  uint64_t{c.units} * delay_calibration * PASS);
    }
}

TEST_F(DelayLoop, NoPauseNoCalibration) {
    use_fake_clock(1000, 50);
    uint64_t before = platform_spin_iterations();
    delay_wait(0);
    EXPECT_FALSE(delay_calibrated);
    EXPECT_EQ(fake.reads, 0u);
    EXPECT_EQ(platform_spin_iterations(), before);
}

TEST_F(DelayLoop, ToneSoundsForItsDurationAndStops) {
    calibrated_as(3);
    uint32_t starts = platform_speaker_starts();
    uint64_t before = platform_spin_iterations();
    tone(1000, 30);
    EXPECT_EQ(platform_speaker_starts(), starts + 1);
    EXPECT_EQ(platform_speaker_frequency(), 0);
    EXPECT_EQ(platform_spin_iterations() - before, 30u * 3 * PASS);
}

} // namespace
