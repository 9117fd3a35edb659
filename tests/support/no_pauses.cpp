// SPDX-License-Identifier: MIT
// Compiled into every test binary, so that the calibration is in place before
// the first test runs.
#include "support/no_pauses.h"

#include "platform/seams.h"
#include "timing/delay.h"

void delay_without_pauses(void) {
    delay_calibration = 0;
    delay_calibrated = true;
    // The tests count the loop's passes; a sleep would only take time.
    platform_set_sleeping(false);
}

namespace {

const bool set_at_start = [] {
    delay_without_pauses();
    return true;
}();

} // namespace
