// SPDX-License-Identifier: MIT
// The delay loop as every in-process test starts with it: calibrated at 0
// passes a unit, so that a pause of the program's own code (a retry, the
// fatal exit's tone and wait) returns at once instead of measuring the real
// clock at its first use and then waiting for real.
#pragma once

// Sets the calibration every test binary starts with; tests that changed it
// call this to put it back.
void delay_without_pauses(void);
