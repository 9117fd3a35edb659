// SPDX-License-Identifier: MIT
// The PC's timer tick, the unit of busy work and the sleep on Windows (the rest is
// hosted/bios_clock.cpp). The tick runs on QueryPerformanceCounter from the
// local time of day at start-up, so that the delay loop measures against a
// steady clock at the PC's rate (18.2065 Hz), which returns to 0 at local
// midnight as the BIOS count does.
#include <cstdint>

#include "platform/hosted/hosted.h"
#include "platform/win32/dos_host.h"
#include "platform/win32/host.h"

namespace {

constexpr uint64_t TICKS_PER_DAY = HOSTED_TICKS_PER_DAY;
constexpr uint64_t MICROSECONDS_PER_DAY = HOSTED_MICROSECONDS_PER_DAY;

bool clock_started = false;
uint64_t start_of_day_microseconds; // local time of day when the clock started
LARGE_INTEGER start_count;
LARGE_INTEGER count_frequency;

void start_clock(void) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    QueryPerformanceFrequency(&count_frequency);
    QueryPerformanceCounter(&start_count);
    start_of_day_microseconds =
        ((now.wHour * 60ull + now.wMinute) * 60ull + now.wSecond) * 1000000ull +
        now.wMilliseconds * 1000ull;
    clock_started = true;
}

} // namespace

uint32_t host_clock_ticks(void) {
    if (!clock_started) start_clock();
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    uint64_t elapsed = static_cast<uint64_t>(count.QuadPart - start_count.QuadPart);
    uint64_t frequency = static_cast<uint64_t>(count_frequency.QuadPart);
    uint64_t microseconds =
        elapsed / frequency * 1000000ull + elapsed % frequency * 1000000ull / frequency;
    uint64_t of_day = (start_of_day_microseconds + microseconds) % MICROSECONDS_PER_DAY;
    return static_cast<uint32_t>(of_day * TICKS_PER_DAY / MICROSECONDS_PER_DAY);
}

void win32_clock_startup(void) {
    start_clock();
}

void host_spin(uint16_t iterations) {
    volatile uint16_t done = 0; // a loop the optimiser must keep, like the DOS build's
    while (done < iterations)
        done = static_cast<uint16_t>(done + 1);
}

void host_sleep(uint32_t milliseconds) {
    Sleep(milliseconds); // not ended early by anything the program receives
}
