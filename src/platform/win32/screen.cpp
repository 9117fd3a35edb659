// SPDX-License-Identifier: MIT
// The emulated screen shown when the program ends (hosted/screen_memory.cpp)
// on a Windows console: the rows that hold text are written with their
// colours through the console API, the characters read in code page 437 as
// the PC's screen shows them. Where standard error is no console, the
// shared code writes them as lines with the program's name.
#include <cstdint>
#include <cstdio>

#include "platform/hosted/hosted.h"
#include "platform/seams.h"
#include "platform/win32/dos_host.h"
#include "platform/win32/host.h"

namespace {

constexpr UINT PC_CODE_PAGE = 437;

// Where the rows are shown at exit, and the console's own attribute, while
// win32_show_screen runs; INVALID_HANDLE_VALUE where stderr is no console.
HANDLE screen_console = INVALID_HANDLE_VALUE;
WORD plain_attribute = 0;

// One row on the console, each run of cells in its own attribute.
void console_row(HANDLE console, const uint16_t *row, int length) {
    wchar_t text[HOSTED_SCREEN_COLUMNS];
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

} // namespace

bool host_show_row(const uint16_t *row, int length) {
    if (screen_console == INVALID_HANDLE_VALUE) return false;
    console_row(screen_console, row, length);
    SetConsoleTextAttribute(screen_console, plain_attribute);
    DWORD written;
    WriteConsoleW(screen_console, L"\r\n", 2, &written, nullptr);
    return true;
}

void win32_show_screen(void) {
    fflush(stderr);
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO info;
    bool console = error != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(error, &info);
    screen_console = console ? error : INVALID_HANDLE_VALUE;
    plain_attribute = console ? info.wAttributes : 0;
    hosted_show_screens();
    screen_console = INVALID_HANDLE_VALUE;
}
