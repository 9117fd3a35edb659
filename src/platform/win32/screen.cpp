// SPDX-License-Identifier: MIT
// The emulated video memory of the PC (B000:0000 to C7FF:000F, which holds
// the monochrome screen at B000h and the colour screen at B800h), and the
// screen shown when the program ends: on a Windows console the rows that
// hold text are written with their colours through the console API, the
// characters read in code page 437 as the PC's screen shows them; where
// standard error is no console, as lines with the program's name.
#include <bit>
#include <cstdint>
#include <cstdio>

#include "platform/hosted/hosted.h"
#include "platform/seams.h"
#include "platform/win32/dos_host.h"
#include "platform/win32/host.h"

static_assert(std::endian::native == std::endian::little,
              "cells are read as little-endian words, as the PC stores them");

namespace {

constexpr uint32_t VIDEO_MEMORY_START = 0xB0000;
constexpr uint32_t VIDEO_MEMORY_END = 0xC8000; // B800h:FFFFh is the last byte
constexpr uint16_t BLANK_CELL = 0x0720;
constexpr int COLUMNS = 80;
constexpr UINT PC_CODE_PAGE = 437;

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
    for (int column = 0; column < COLUMNS; ++column) {
        uint8_t c = static_cast<uint8_t>(row[column]);
        if (c != 0 && c != ' ') length = column + 1;
    }
    return length;
}

// One row on the console, each run of cells in its own attribute.
void console_row(HANDLE console, const uint16_t *row, int length) {
    wchar_t text[COLUMNS];
    for (int column = 0; column < length; ++column) {
        char c = static_cast<char>(row[column] & 0xFF);
        if (c == 0) c = ' ';
        if (MultiByteToWideChar(PC_CODE_PAGE, 0, &c, 1, &text[column], 1) != 1) text[column] = L'?';
    }
    for (int start = 0; start < length;) {
        int end = start;
        uint16_t attribute = static_cast<uint16_t>(row[start] >> 8);
        while (end < length && (row[end] >> 8) == attribute)
            ++end;
        SetConsoleTextAttribute(console, attribute);
        DWORD written;
        WriteConsoleW(console, text + start, static_cast<DWORD>(end - start), &written, nullptr);
        start = end;
    }
}

// Prints the rows of one screen that hold any text.
void show_screen(uint16_t segment, HANDLE console, WORD plain, bool &shown_any) {
    const uint16_t *cells = linux_video_cells(segment);
    int rows = linux_video_rows();
    for (int row = 0; row < rows; ++row) {
        const uint16_t *cells_of_row = cells + row * COLUMNS;
        int length = row_length(cells_of_row);
        if (length == 0) continue;
        if (!shown_any) hosted_error_line_start();
        shown_any = true;
        if (console != INVALID_HANDLE_VALUE) {
            console_row(console, cells_of_row, length);
            SetConsoleTextAttribute(console, plain);
            DWORD written;
            WriteConsoleW(console, L"\r\n", 2, &written, nullptr);
            continue;
        }
        char line[COLUMNS + 1];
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

uint8_t *linux_screen_segment(uint16_t segment, uint16_t offset) {
    uint32_t address = linear_address(segment, offset);
    if (address < VIDEO_MEMORY_START || address >= VIDEO_MEMORY_END) return nullptr;
    return reinterpret_cast<uint8_t *>(video_memory) + (address - VIDEO_MEMORY_START);
}

uint16_t *linux_video_cells(uint16_t segment) {
    (void)video_memory_ready;
    return reinterpret_cast<uint16_t *>(linux_screen_segment(segment, 0));
}

void linux_video_memory_reset(void) {
    fill_blank();
}

const uint16_t *platform_screen_cells(uint16_t segment) {
    return linux_video_cells(segment);
}

void win32_show_screen(void) {
    fflush(stderr);
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO info;
    bool console = error != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(error, &info);
    bool shown_any = false;
    HANDLE target = console ? error : INVALID_HANDLE_VALUE;
    WORD plain = console ? info.wAttributes : 0;
    show_screen(0xB000, target, plain, shown_any);
    show_screen(0xB800, target, plain, shown_any);
    fflush(stderr);
}
