// SPDX-License-Identifier: MIT
// A test fixture for the file layer: a fresh temporary tree as the current
// directory, the layer's globals and the platform's seams reset, and a delay
// loop of one pass per unit so that pauses can be counted in spin iterations.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "filelayer/file_ops.h"
#include "filelayer/retry.h"
#include "platform/runtime.h"
#include "platform/seams.h"
#include "support/no_pauses.h"
#include "support/scratch_host.h"
#include "support/temp_tree.h"
#include "timing/delay.h"

// cpu_spin iterations of one delay unit while delay_calibration is 1.
constexpr uint64_t SPINS_PER_UNIT = 200;
constexpr uint64_t SHORT_PAUSE_SPINS = 25 * SPINS_PER_UNIT; // a quarter second
constexpr uint64_t LONG_PAUSE_SPINS = 100 * SPINS_PER_UNIT; // one second

inline void reset_file_layer() {
    memset(&FileError, 0, sizeof FileError);
    memset(OpenNameTable, 0, sizeof OpenNameTable);
    memset(BufferRegistry, 0, sizeof BufferRegistry);
    crit_error_code = 0;
}

class FileLayerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_file_layer();
        delay_calibration = 1;
        delay_calibrated = true;
    }
    void TearDown() override {
        // Close what a failing test left open, so that the next one starts
        // with the same free handles.
        for (int16_t h = 1; h < FILE_HANDLE_SLOTS; ++h)
            file_close(h);
        platform_set_heap_limits(64u * 1024u, 400u * 1024u);
        reset_file_layer();
        delay_without_pauses();
    }
    // Spin iterations since the last call (or since the start of the test).
    uint64_t spins_since_mark() {
        uint64_t now = platform_spin_iterations();
        uint64_t spins = now - spin_mark_;
        spin_mark_ = now;
        return spins;
    }
    void mark_spins() { spin_mark_ = platform_spin_iterations(); }

    TempTree tree;
    ScratchHost host{tree.path()};

  private:
    uint64_t spin_mark_ = 0;
};
