// SPDX-License-Identifier: MIT
// The PC's timer tick, the unit of busy work and the sleep on Linux (the rest is
// hosted/bios_clock.cpp): the tick count is derived from the local wall
// clock, so it runs at the PC's rate and returns to 0 at local midnight as
// the BIOS count does.
#include <cerrno>
#include <cstdint>
#include <ctime>

#include "platform/hosted/hosted.h"
#include "platform/linux/host.h"

namespace {

constexpr uint64_t TICKS_PER_DAY = HOSTED_TICKS_PER_DAY;
constexpr uint64_t MICROSECONDS_PER_DAY = HOSTED_MICROSECONDS_PER_DAY;
constexpr int64_t SECONDS_PER_DAY = 86400;
// The offset of local time from UTC is looked up again this often, so that a
// change of daylight-saving time shows within a minute while the tick itself
// stays a cheap clock read (the delay loop reads it after every pass).
constexpr int64_t ZONE_REFRESH_SECONDS = 60;

int64_t zone_offset_seconds = 0;
int64_t zone_valid_until = INT64_MIN;

} // namespace

uint32_t host_clock_ticks(void) {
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

uint32_t linux_ticks_from_local(int64_t local_seconds, uint32_t microseconds) {
    int64_t of_day = local_seconds % SECONDS_PER_DAY;
    if (of_day < 0) of_day += SECONDS_PER_DAY;
    uint64_t since_midnight = static_cast<uint64_t>(of_day) * 1000000u + microseconds;
    // Below 8.64e10 x 1,573,040: well inside 64 bits.
    return static_cast<uint32_t>(since_midnight * TICKS_PER_DAY / MICROSECONDS_PER_DAY %
                                 TICKS_PER_DAY);
}

void host_spin(uint16_t iterations) {
    for (uint16_t i = 0; i < iterations; ++i) {
        // An empty statement the optimiser must keep, like the DOS build's loop.
        asm volatile("" ::: "memory");
    }
}

void host_sleep(uint32_t milliseconds) {
    // To a deadline, so that a signal that wakes the sleep early does not
    // lengthen it when it goes on.
    timespec until{};
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += static_cast<time_t>(milliseconds / 1000);
    until.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    if (until.tv_nsec >= 1000000000L) {
        until.tv_nsec -= 1000000000L;
        ++until.tv_sec;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}
