// The delay loop against a fake BIOS tick: the calibration's measurement,
// its midnight rule, and waits counted in spin iterations.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/seams.h"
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
};
FakeClock fake;

uint32_t fake_ticks(void) {
    if (++fake.reads > 500000000) return 0xFFFFFFF0u;
    uint64_t units = platform_spin_iterations() - fake.spins_at_start + fake.reads;
    uint64_t ticks = fake.start + units / fake.units_per_tick;
    if (ticks >= TICKS_PER_DAY) fake.wrapped = true;
    fake.last = static_cast<uint32_t>(ticks % TICKS_PER_DAY);
    return fake.last;
}

class DelayLoop : public ::testing::Test {
  protected:
    void SetUp() override { delay_calibration = 0; }
    void TearDown() override {
        platform_set_tick_source(nullptr);
        delay_calibration = 0;
    }
    // Calibrates against a fake clock on which a tick lasts about `passes`
    // passes; the number of passes the calibration ran.
    uint64_t calibrate(uint32_t start, uint32_t passes) {
        fake = FakeClock{start, uint64_t{passes} * PASS, platform_spin_iterations(), 0, 0, false};
        platform_set_tick_source(fake_ticks);
        uint64_t before = platform_spin_iterations();
        delay_calibrate();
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
    delay_calibration = 7;
    struct Case {
        uint16_t units;
        uint64_t passes;
    } cases[] = {{0, 0}, {1, 7}, {25, 175}, {300, 2100}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.units);
        uint64_t before = platform_spin_iterations();
        delay_wait(c.units);
        EXPECT_EQ(platform_spin_iterations() - before, c.passes * PASS);
    }
}

TEST_F(DelayLoop, WaitBeforeCalibrationReturnsAtOnce) {
    uint64_t before = platform_spin_iterations();
    delay_wait(65535);
    EXPECT_EQ(platform_spin_iterations(), before);
}

TEST_F(DelayLoop, ToneSoundsForItsDurationAndStops) {
    delay_calibration = 3;
    uint32_t starts = platform_speaker_starts();
    uint64_t before = platform_spin_iterations();
    tone(1000, 30);
    EXPECT_EQ(platform_speaker_starts(), starts + 1);
    EXPECT_EQ(platform_speaker_frequency(), 0);
    EXPECT_EQ(platform_spin_iterations() - before, 30u * 3 * PASS);
}

} // namespace
