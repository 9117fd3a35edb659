// SPDX-License-Identifier: MIT
// The PC's timer tick and the unit of busy work on the hosted builds: the
// tick is the host's clock at the PC's rate unless a test replaces it, and
// every pass of the busy loop is counted for the tests.
#include <cstdint>

#include "platform/bios.h"
#include "platform/hosted/hosted.h"
#include "platform/seams.h"

namespace {

uint32_t (*tick_source)(void) = nullptr;
uint64_t spin_iterations = 0;

} // namespace

uint32_t bios_ticks(void) {
    return tick_source ? tick_source() : host_clock_ticks();
}

void platform_set_tick_source(uint32_t (*source)(void)) {
    tick_source = source;
}

void cpu_spin(uint16_t iterations) {
    host_spin(iterations);
    spin_iterations += iterations;
}

uint64_t platform_spin_iterations(void) {
    return spin_iterations;
}
