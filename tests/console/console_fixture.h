// A fresh emulated PC for each console test: the chosen display, a BIOS tick
// that runs fast so that the calibration in screen_init takes no time, and a
// calibration of 0 afterwards so that every pause returns at once.
#pragma once

#include <cstdint>

#include <gtest/gtest.h>

#include "console/screen.h"
#include "platform/seams.h"
#include "timing/delay.h"

inline uint32_t fast_tick_count = 0;
inline uint32_t fast_ticks() {
    return fast_tick_count++;
}

class ConsoleTest : public ::testing::Test {
  protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }

    // Sets up the display, runs screen_init and drops its calibration.
    void start(const VideoSetup &setup) {
        platform_set_video(&setup);
        platform_set_tick_source(fast_ticks);
        screen_init();
        platform_set_tick_source(nullptr);
        delay_calibration = 0;
    }

  private:
    static void reset() {
        platform_set_tick_source(nullptr);
        platform_set_video(nullptr);
        delay_calibration = 0;
        console_state = ConsoleState{};
    }
};

// Displays of the PC family, as their BIOSes answer.
constexpr VideoSetup MDA = {false, 0x00, false, 0x0030, 7, 0};
constexpr VideoSetup CGA = {false, 0x00, false, 0x0020, 3, 0};
constexpr VideoSetup EGA_COLOUR = {false, 0x00, true, 0x0020, 3, 24};
constexpr VideoSetup EGA_43_ROWS = {false, 0x00, true, 0x0020, 3, 42};
constexpr VideoSetup VGA = {true, 0x08, true, 0x0020, 3, 24};
