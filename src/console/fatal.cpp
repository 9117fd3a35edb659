// SPDX-License-Identifier: MIT
// The fatal exit: the report of an error the program cannot go on from, on
// the screen and in the file ENDKST, then the end of the process.
#include "console/fatal.h"

#include <cstdint>
#include <cstring>

#include "console/screen.h"
#include "filelayer/file_ops.h"
#include "filelayer/retry.h"
#include "platform/bios.h"
#include "platform/runtime.h"
#include "timing/delay.h"

namespace {

constexpr uint8_t BRIGHT_WHITE = 0x0F;
constexpr uint8_t WRITE_COMPATIBILITY = 0x01; // write access, compatibility sharing
constexpr uint16_t NORMAL_ATTRIBUTES = 0;
constexpr uint16_t FATAL_TONE_HZ = 1000;
constexpr uint16_t FATAL_TONE_UNITS = 30;   // 300 ms
constexpr uint16_t FATAL_PAUSE_UNITS = 300; // 3 s, time to read the screen
constexpr int FATAL_EXIT_STATUS = 99;
constexpr uint8_t UNDERLINE_CURSOR = 1;

// Writes text in pieces that fit one DOS write; the results go unexamined,
// since a shorter report is all a failing write can cause.
void write_text(int16_t handle, const char *text) {
    size_t left = strlen(text);
    while (left > 0) {
        uint16_t piece = static_cast<uint16_t>(left > UINT16_MAX ? UINT16_MAX : left);
        write_retry(handle, text, piece);
        text += piece;
        left -= piece;
    }
}

void write_report(const char *message) {
    int16_t handle = file_create(FATAL_REPORT_NAME, WRITE_COMPATIBILITY, NORMAL_ATTRIBUTES);
    if (handle == -1) return; // the screen still tells the user
    write_text(handle, "ABNORMAL EXIT\r\n");
    write_text(handle, message);
    write_text(handle, "\r\n");
    file_close(handle);
}

} // namespace

const char *fatal_exit_message = nullptr;
void (*fatal_exit_explain)(FatalReason reason) = nullptr;

void fatal_exit(const char *message, FatalReason reason) {
    if (!message) message = "";
    fatal_exit_message = message;
    tone(FATAL_TONE_HZ, FATAL_TONE_UNITS);
    screen_clear();
    screen_put(0, 0, message, BRIGHT_WHITE);
    screen_put(0, 1, "Exiting to DOS!", BRIGHT_WHITE);
    screen_row_for_dos_only(1);
    cursor_set(0, 3);
    cursor_shape_set(UNDERLINE_CURSOR);
    // After the screen, so that on DOS the line lands below the two lines
    // the screen_clear above would have wiped it from.
    if (fatal_exit_explain) fatal_exit_explain(reason);
    write_report(message);
    delay_wait(FATAL_PAUSE_UNITS);
    rt_exit(FATAL_EXIT_STATUS);
}
