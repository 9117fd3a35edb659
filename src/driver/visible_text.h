// SPDX-License-Identifier: MIT
// Text from the host's files shown as text, never acted on: the names and
// paths that KESTRAN.DAT, the conference files and the Fido file hold may
// carry control characters, which on a terminal would start an escape
// sequence (clear the screen, set the title) and in a log a line of its own.
#pragma once

#include <cstdint>

// Copies the length bytes of text into room (2 * length + 1 bytes hold the
// longest result) with each control character (01h-1Fh, 7Fh) in caret
// notation: ESC as "^[", LF as "^J", CR as "^M", DEL as "^?"; other bytes as
// they are, a caret of the text's own included. The count of bytes written,
// before the zero byte that ends them.
uint16_t visible_name(const char *text, uint16_t length, char *room);
