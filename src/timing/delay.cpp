// SPDX-License-Identifier: MIT
// The calibrated delay loop and the speaker: the program's only sense of
// time, measured once against the BIOS timer tick. The measurement waits for
// the first pause rather than the start of the run: it costs a quarter of a
// second, and most runs never pause. Where the platform can sleep (Linux,
// Windows) the pauses sleep as long instead, and nothing is measured.
#include "timing/delay.h"

#include "platform/bios.h"

uint32_t delay_calibration = 0;
bool delay_calibrated = false;

namespace {

constexpr uint16_t PASS_ITERATIONS = 200;
constexpr uint32_t MEASURED_TICKS = 4;
// Beyond a 16-bit count the tick is read only after every 16th pass.
constexpr uint32_t FAST_COUNT_FROM = 0x10000;
constexpr uint32_t FAST_READ_STRIDE = 16;
// A target at or above this count lies in the last ten seconds before
// midnight, where the count returns to 0 before it could be reached.
constexpr uint32_t LAST_SECONDS_BEFORE_MIDNIGHT = 0x180000;

void run_pass(void) {
    cpu_spin(PASS_ITERATIONS);
}

// passes x 455 / 10000 without the 32-bit product overflowing on a fast
// processor and without 64-bit arithmetic, which the DOS build lacks.
uint32_t passes_per_unit(uint32_t passes) {
    return passes / 10000 * 455 + passes % 10000 * 455 / 10000;
}

} // namespace

void delay_calibrate(void) {
    uint32_t target;
    do {
        // Start at the edge of a tick so that four whole ticks are measured.
        uint16_t low = static_cast<uint16_t>(bios_ticks());
        while (static_cast<uint16_t>(bios_ticks()) == low) {
        }
        target = bios_ticks() + MEASURED_TICKS;
    } while (target >= LAST_SECONDS_BEFORE_MIDNIGHT);

    // Four ticks are 219.7 ms, and 219.7 x 455 / 10000 is 10.0: the result is
    // the number of passes in 10 ms. The counter is 32 bits wide because a
    // fast processor runs more than 65535 passes in four ticks. On such a
    // processor reading the tick after every pass would weigh in the measured
    // pass (a clock read can cost a third of a pass), and every delay unit
    // would come out short, so past 65535 passes the tick is read after every
    // 16th: the count then overshoots by at most 15 in more than 65535.
    uint32_t passes = 0;
    for (;;) {
        ++passes;
        run_pass();
        bool read_tick = passes < FAST_COUNT_FROM || passes % FAST_READ_STRIDE == 0;
        if (read_tick && bios_ticks() >= target) break;
    }
    delay_calibration = passes_per_unit(passes);
    delay_calibrated = true;
}

void delay_wait(uint16_t units) {
    if (units == 0) return;
    // Linux and Windows have other work for the processor: they sleep as
    // long, and need no calibration.
    if (timer_sleeps()) {
        timer_sleep(units);
        return;
    }
    if (!delay_calibrated) delay_calibrate();
    // A pass count per unit, so that no product of units and calibration can
    // overflow; a calibration of 0 returns at once.
    for (uint16_t unit = 0; unit < units; ++unit) {
        for (uint32_t pass = 0; pass < delay_calibration; ++pass)
            run_pass();
    }
}

void tone(uint16_t frequency, uint16_t duration) {
    // Measured before the speaker sounds, or the tone would last the quarter
    // second longer.
    if (duration != 0 && !delay_calibrated && !timer_sleeps()) delay_calibrate();
    speaker_on(frequency);
    delay_wait(duration);
    speaker_off();
}
