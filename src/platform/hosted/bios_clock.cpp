// SPDX-License-Identifier: MIT
// The PC's timer tick and the unit of busy work on the hosted builds: the
// tick is the host's clock at the PC's rate unless a test replaces it,
// every pass of the busy loop is counted for the tests, and on the real
// clock the pauses sleep rather than spin.
#include <cstdint>

#include "platform/bios.h"
#include "platform/hosted/hosted.h"
#include "platform/seams.h"

namespace {

uint32_t (*tick_source)(void) = nullptr;
uint64_t spin_iterations = 0;
bool sleeping = true; // platform_set_sleeping

} // namespace

uint32_t bios_ticks(void) {
    return tick_source ? tick_source() : host_clock_ticks();
}

void platform_set_tick_source(uint32_t (*source)(void)) {
    tick_source = source;
}

// A tick that a test drives is what the pauses are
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
