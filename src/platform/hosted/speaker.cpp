// SPDX-License-Identifier: MIT
// The PC speaker of the hosted builds: silent, but what the program asked of it is kept
// for tests.
#include <cstdint>

#include "platform/bios.h"
#include "platform/seams.h"

namespace {
uint16_t speaker_frequency = 0;
uint32_t speaker_starts = 0;
} // namespace

void speaker_on(uint16_t frequency) {
    speaker_frequency = frequency;
    ++speaker_starts;
}

void speaker_off(void) {
    speaker_frequency = 0;
}

uint16_t platform_speaker_frequency(void) {
    return speaker_frequency;
}
uint32_t platform_speaker_starts(void) {
    return speaker_starts;
}
