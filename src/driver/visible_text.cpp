// SPDX-License-Identifier: MIT
// Control characters in caret notation (visible_text.h).
#include "driver/visible_text.h"

uint16_t visible_name(const char *text, uint16_t length, char *room) {
    uint16_t used = 0;
    for (uint16_t i = 0; i < length; ++i) {
        uint8_t c = static_cast<uint8_t>(text[i]);
        if (c < 0x20 || c == 0x7F) {
            room[used++] = '^';
            room[used++] = static_cast<char>(c ^ 0x40); // ^[ for ESC, ^? for DEL
        } else {
            room[used++] = text[i];
        }
    }
    room[used] = '\0';
    return used;
}
