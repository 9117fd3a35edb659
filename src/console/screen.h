// SPDX-License-Identifier: MIT
// The text screen: adapter detection and direct output to the screen buffer.
#pragma once

#include <cstdint>

#include "platform/far_mem.h"

enum : uint16_t {
    ADAPTER_NONE = 0,
    ADAPTER_MONO = 1,
    ADAPTER_CGA = 2,
    ADAPTER_EGA = 3,
    ADAPTER_VGA = 4,
    ADAPTER_MCGA = 5,
};

struct ConsoleState {
    uint16_t adapter_type;
    uint8_t last_row; // the screen has last_row + 1 rows of 80 columns
    uint8_t ega_vga;
    uint8_t colour_adapter;
    uint8_t retrace_wait; // 1 on a CGA: wait for the retrace before each store
    FarPtr screen_base;
};

extern ConsoleState console_state;

// Detects the adapter and fills console_state.
void screen_init(void);
void screen_clear(void);
void screen_put(uint16_t column, uint8_t row, const char *text, uint8_t attribute);
void cursor_set(uint16_t column, uint8_t row);
void cursor_shape_set(uint8_t shape);
