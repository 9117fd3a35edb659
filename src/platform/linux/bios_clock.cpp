// SPDX-License-Identifier: MIT
// The PC's timer tick and the unit of busy work on Linux: the tick count is
// derived from the local wall clock, so it runs at the PC's rate and returns
// to 0 at local midnight as the BIOS count does.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/bios.h"
#include "platform/linux/host.h"
#include "platform/seams.h"

namespace {

constexpr uint64_t TICKS_PER_DAY = 1573040; // 18.2065 Hz over 86,400 s
constexpr uint64_t MICROSECONDS_PER_DAY = 86400ull * 1000000ull;
constexpr int64_t SECONDS_PER_DAY = 86400;
// The offset of local time from UTC is looked up again this often, so that a
// change of daylight-saving time shows within a minute while the tick itself
// stays a cheap clock read (the delay loop reads it after every pass).
constexpr int64_t ZONE_REFRESH_SECONDS = 60;

uint32_t (*tick_source)(void) = nullptr;
uint64_t spin_iterations = 0;

int64_t zone_offset_seconds = 0;
int64_t zone_valid_until = INT64_MIN;

uint32_t clock_ticks(void) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    int64_t seconds = static_cast<int64_t>(now.tv_sec);
    if (seconds >= zone_valid_until) {
        time_t t = now.tv_sec;
        tm local{};
        localtime_r(&t, &local);
        zone_offset_seconds = local.tm_gmtoff;
        zone_valid_until = seconds + ZONE_REFRESH_SECONDS;
    }
    return linux_ticks_from_local(seconds + zone_offset_seconds,
                                  static_cast<uint32_t>(now.tv_nsec / 1000));
}

} // namespace

uint32_t linux_ticks_from_local(int64_t local_seconds, uint32_t microseconds) {
    int64_t of_day = local_seconds % SECONDS_PER_DAY;
    if (of_day < 0) of_day += SECONDS_PER_DAY;
    uint64_t since_midnight = static_cast<uint64_t>(of_day) * 1000000u + microseconds;
    // Below 8.64e10 x 1,573,040: well inside 64 bits.
    return static_cast<uint32_t>(since_midnight * TICKS_PER_DAY / MICROSECONDS_PER_DAY %
                                 TICKS_PER_DAY);
}

// KSTPACK_TICKS=step: every read of the tick finds the next one, so that the
// delay loop measures no passes in a tick and every pause is over at once,
// for whole runs in tests whose retries would otherwise take their five
// seconds each.
uint32_t stepping_ticks(void) {
    static uint32_t tick = 0;
    return tick++ % static_cast<uint32_t>(TICKS_PER_DAY);
}

void linux_clock_from_environment(void) {
    const char *setting = getenv("KSTPACK_TICKS");
    if (setting && strcmp(setting, "step") == 0) platform_set_tick_source(stepping_ticks);
}

uint32_t bios_ticks(void) {
    return tick_source ? tick_source() : clock_ticks();
}

void platform_set_tick_source(uint32_t (*source)(void)) {
    tick_source = source;
}

void cpu_spin(uint16_t iterations) {
    for (uint16_t i = 0; i < iterations; ++i) {
        // An empty statement the optimiser must keep, like the DOS build's loop.
        asm volatile("" ::: "memory");
    }
    spin_iterations += iterations;
}

uint64_t platform_spin_iterations(void) {
    return spin_iterations;
}
