// SPDX-License-Identifier: MIT
// The emulated video memory of the PC (B000:0000 to C7FF:000F, which holds
// the monochrome screen at B000h and the colour screen at B800h), and the
// screen shown to the user when the program ends: the rows that hold text,
// each written by the host where it has a text screen of its own, else on
// stderr as a line with the program's name, as every other stderr line has
// it.
#include <bit>
#include <cstdint>
#include <cstdio>

#include "platform/bios.h"
#include "platform/hosted/hosted.h"
#include "platform/seams.h"

static_assert(std::endian::native == std::endian::little,
              "cells are read as little-endian words, as the PC stores them");

namespace {

constexpr uint32_t VIDEO_MEMORY_START = 0xB0000;
constexpr uint32_t VIDEO_MEMORY_END = 0xC8000; // B800h:FFFFh is the last byte
constexpr uint16_t BLANK_CELL = 0x0720;

// Words, so that platform_screen_cells can hand out cells; bytes are reached
// through unsigned char pointers, which may look at any object.
uint16_t video_memory[(VIDEO_MEMORY_END - VIDEO_MEMORY_START) / 2];

bool fill_blank(void) {
    for (uint16_t &cell : video_memory)
        cell = BLANK_CELL;
    return true;
}
bool video_memory_ready = fill_blank();

uint32_t linear_address(uint16_t segment, uint16_t offset) {
    return static_cast<uint32_t>(segment) * 16u + offset;
}

// The length of a row without its trailing blanks.
int row_length(const uint16_t *row) {
    int length = 0;
    for (int column = 0; column < HOSTED_SCREEN_COLUMNS; ++column) {
        uint8_t c = static_cast<uint8_t>(row[column]);
        if (c != 0 && c != ' ') length = column + 1;
    }
    return length;
}

// Rows screen_row_for_dos_only named, one bit each: "Exiting to DOS!" says
// nothing true on a Linux or Windows stderr.
uint64_t dos_only_rows = 0;

// Prints the rows of one screen that hold any text.
void show_screen(uint16_t segment, bool &shown_any) {
    const uint16_t *cells = hosted_video_cells(segment);
    int rows = hosted_video_rows();
    for (int row = 0; row < rows; ++row) {
        const uint16_t *cells_of_row = cells + row * HOSTED_SCREEN_COLUMNS;
        int length = row_length(cells_of_row);
        if (length == 0) continue;
        // A progress line on a shared terminal or log has no line break yet.
        if (!shown_any) hosted_error_line_start();
        shown_any = true;
        if (host_show_row(cells_of_row, length)) continue;
        if (row < 64 && (dos_only_rows >> row & 1u)) continue;
        char line[HOSTED_SCREEN_COLUMNS + 1];
        for (int column = 0; column < length; ++column) {
            uint8_t c = static_cast<uint8_t>(cells_of_row[column]);
            if (c == 0) c = ' ';
            line[column] = (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
        }
        line[length] = '\0';
        fprintf(stderr, "kstpack: %s\n", line);
    }
}

} // namespace

void screen_row_for_dos_only(uint8_t row) {
    if (row < 64) dos_only_rows |= uint64_t{1} << row;
}

uint8_t *hosted_screen_segment(uint16_t segment, uint16_t offset) {
    uint32_t address = linear_address(segment, offset);
    if (address < VIDEO_MEMORY_START || address >= VIDEO_MEMORY_END) return nullptr;
    return reinterpret_cast<uint8_t *>(video_memory) + (address - VIDEO_MEMORY_START);
}

uint16_t *hosted_video_cells(uint16_t segment) {
    (void)video_memory_ready;
    return reinterpret_cast<uint16_t *>(hosted_screen_segment(segment, 0));
}

void hosted_video_memory_reset(void) {
    fill_blank();
    dos_only_rows = 0;
}

const uint16_t *platform_screen_cells(uint16_t segment) {
    return hosted_video_cells(segment);
}

void hosted_show_screens(void) {
    bool shown_any = false;
    show_screen(0xB000, shown_any);
    show_screen(0xB800, shown_any);
    fflush(stderr);
}
