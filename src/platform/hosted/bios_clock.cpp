// SPDX-License-Identifier: MIT
// The PC's timer tick and the unit of busy work on the hosted builds: the
// tick is the host's clock at the PC's rate unless a test or KSTPACK_TICKS
// replaces it, every pass of the busy loop is counted for the tests, and
// on the real clock the pauses sleep rather than spin.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/bios.h"
#include "platform/hosted/hosted.h"
#include "platform/seams.h"

namespace {

uint32_t (*tick_source)(void) = nullptr;
uint64_t spin_iterations = 0;
bool sleeping = true; // platform_set_sleeping

// KSTPACK_TICKS=step: every read of the tick finds the next one, so that the
// delay loop measures no passes in a tick and every pause is over at once,
// for whole runs in tests whose retries would otherwise take their five
// seconds each.
uint32_t stepping_ticks(void) {
    static uint32_t tick = 0;
    return tick++ % static_cast<uint32_t>(HOSTED_TICKS_PER_DAY);
}

} // namespace

void hosted_clock_from_environment(void) {
    const char *setting = getenv("KSTPACK_TICKS");
    if (setting && strcmp(setting, "step") == 0) platform_set_tick_source(stepping_ticks);
}

uint32_t bios_ticks(void) {
    return tick_source ? tick_source() : host_clock_ticks();
}

void platform_set_tick_source(uint32_t (*source)(void)) {
    tick_source = source;
}

// A tick that a test or KSTPACK_TICKS drives is what the pauses are
// measured against, so they run the calibrated loop on it, as on DOS.
bool timer_sleeps(void) {
    return sleeping && tick_source == nullptr;
}

void timer_sleep(uint16_t units) {
    host_sleep(static_cast<uint32_t>(units) * 10u);
}

void platform_set_sleeping(bool on) {
    sleeping = on;
}

void cpu_spin(uint16_t iterations) {
    host_spin(iterations);
    spin_iterations += iterations;
}

uint64_t platform_spin_iterations(void) {
    return spin_iterations;
}
