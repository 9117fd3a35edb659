// SPDX-License-Identifier: MIT
// Control characters in caret notation (visible_text.h).
#include "driver/visible_text.h"

namespace {

bool is_control(uint8_t c) {
    return c < 0x20 || c == 0x7F;
}

} // namespace

uint16_t visible_name(const char *text, uint16_t length, char *room) {
    uint16_t used = 0;
    for (uint16_t i = 0; i < length; ++i) {
        uint8_t c = static_cast<uint8_t>(text[i]);
        if (is_control(c)) {
            room[used++] = '^';
            room[used++] = static_cast<char>(c ^ 0x40); // ^[ for ESC, ^? for DEL
        } else {
            room[used++] = text[i];
        }
    }
    room[used] = '\0';
    return used;
}

uint16_t visible_line(const char *text, char *room, uint16_t room_size) {
    uint16_t used = 0;
    for (; *text; ++text) {
        uint8_t c = static_cast<uint8_t>(*text);
        uint16_t width = is_control(c) ? 2 : 1;
        if (used + width >= room_size) break;
        if (width == 2) {
            room[used++] = '^';
            room[used++] = static_cast<char>(c ^ 0x40);
        } else {
            room[used++] = *text;
        }
    }
    room[used] = '\0';
    return used;
}
