// SPDX-License-Identifier: MIT
// A fresh emulated PC for each console test: the chosen display, and the
// test binaries' delay loop, whose pauses return at once.
#pragma once

#include <cstdint>

#include <gtest/gtest.h>

#include "console/screen.h"
#include "platform/seams.h"
#include "support/no_pauses.h"

class ConsoleTest : public ::testing::Test {
  protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }

    // Sets up the display and runs screen_init.
    void start(const VideoSetup &setup) {
        platform_set_video(&setup);
        screen_init();
    }

  private:
    static void reset() {
        platform_set_tick_source(nullptr);
        platform_set_video(nullptr);
        delay_without_pauses();
        console_state = ConsoleState{};
    }
};

// Displays of the PC family, as their BIOSes answer.
constexpr VideoSetup MDA = {false, 0x00, false, 0x0030, 7, 0};
constexpr VideoSetup CGA = {false, 0x00, false, 0x0020, 3, 0};
constexpr VideoSetup EGA_COLOUR = {false, 0x00, true, 0x0020, 3, 24};
constexpr VideoSetup EGA_43_ROWS = {false, 0x00, true, 0x0020, 3, 42};
constexpr VideoSetup VGA = {true, 0x08, true, 0x0020, 3, 24};
