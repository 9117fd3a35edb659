// SPDX-License-Identifier: MIT
// The calibrated delay loop and the speaker. A delay unit is 10 ms.
#pragma once

#include <cstdint>

// Passes of the delay loop (200 empty iterations each) that take 10 ms, once
// delay_calibrated is set. Wider than 16 bits because a fast processor runs
// more passes than 16 bits can count.
extern uint32_t delay_calibration;
// Set when delay_calibration holds a measurement; until then the first pause
// measures it.
extern bool delay_calibrated;

// Measures delay_calibration against the BIOS tick (about a quarter second).
void delay_calibrate(void);
// Waits about units x 10 ms: sleeps where the platform can (timer_sleeps),
// else busy-waits, calibrating first if no pause has yet; 0 units return at
// once.
void delay_wait(uint16_t units);
// Sounds the speaker at frequency (Hz) for duration delay units.
void tone(uint16_t frequency, uint16_t duration);
