// The calibrated delay loop and the speaker. A delay unit is 10 ms.
#pragma once

#include <cstdint>

// Passes of the delay loop (200 empty iterations each) that take 10 ms; 0
// until delay_calibrate has run. Wider than 16 bits because a fast processor
// runs more passes than 16 bits can count.
extern uint32_t delay_calibration;

// Measures delay_calibration against the BIOS tick (about a quarter second).
void delay_calibrate(void);
// Busy-waits about units x 10 ms.
void delay_wait(uint16_t units);
// Sounds the speaker at frequency (Hz) for duration delay units.
void tone(uint16_t frequency, uint16_t duration);
