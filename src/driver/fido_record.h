// SPDX-License-Identifier: MIT
// The Fido conference configuration file: a leading word, a record count and
// that many 243-byte records, then trailing bytes that are copied unchanged.
#pragma once

#include <cstdint>

#include "driver/visible_text.h" // visible_name, for the names of records

constexpr uint16_t FIDO_COUNT_OFFSET = 2; // the record count, unsigned 16-bit
constexpr uint16_t FIDO_HEADER_SIZE = 4;  // leading word and record count
constexpr uint16_t FIDO_RECORD_SIZE = 243;
constexpr uint16_t FIDO_NAME_OFFSET = 2; // the name, zero-terminated
constexpr uint16_t FIDO_NAME_ROOM = FIDO_RECORD_SIZE - FIDO_NAME_OFFSET;
// A name of FIDO_NAME_ROOM control characters in caret notation, and its zero.
constexpr uint16_t FIDO_VISIBLE_NAME_ROOM = 2 * FIDO_NAME_ROOM + 1;

// One record as stored: the conference number (little-endian) at offset 0,
// the conference name from offset 2, the host's own bytes after it.
struct FidoConfRecord {
    uint8_t bytes[FIDO_RECORD_SIZE];
};
static_assert(sizeof(FidoConfRecord) == 243);

// The record's conference number.
inline uint16_t fido_record_number(const FidoConfRecord *record) {
    return static_cast<uint16_t>(record->bytes[0] | (record->bytes[1] << 8));
}
// The longest removal line: "\nremoved ", a number of up to six characters
// and a space, a name in caret notation, "...".
constexpr uint16_t FIDO_REMOVAL_LINE_ROOM = 9 + 6 + 1 + (FIDO_VISIBLE_NAME_ROOM - 1) + 3;
// Composes the removal line "\nremoved %5d %s..." for the record into room
// (FIDO_REMOVAL_LINE_ROOM bytes, no zero byte added) and gives its length:
// the number as a signed 16-bit value, the name up to its zero byte or the
// record's end, its control characters in caret notation when on_terminal
// (standard output is a terminal, which the caller asks once rather than for
// every line).
uint16_t compose_removal_line(const FidoConfRecord *record, bool on_terminal, char *room);
// Writes the record's removal line to standard output.
void print_removal_line(const FidoConfRecord *record, bool on_terminal);
