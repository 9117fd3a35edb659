// SPDX-License-Identifier: MIT
// The format of KESTRAN.DAT as data: for each of its 323 lines, the reader
// that takes it and the HostConfig field that receives it.
#pragma once

#include <cstdint>

// How a line is read and stored.
enum CfgKind : uint8_t {
    CFG_TEXT,       // text of the row's room
    CFG_FLAG,       // 1 for -1, else 0; 8 bits
    CFG_INT8,       // decimal, low 8 bits kept
    CFG_INT16,      // decimal, low 16 bits kept
    CFG_INT32,      // decimal, 32 bits
    CFG_HEX16,      // hexadecimal, 16 bits
    CFG_CHOICE,     // decimal turned into 'Y' (-1), 'A' (1) or 'N'
    CFG_SCRATCH,    // text read into a scratch room and dropped
    CFG_FIRST_CHAR, // text read into a scratch room; its first character kept
    CFG_YES_MASK,   // text read into a scratch room; its Y mask kept
};

struct CfgLine {
    uint8_t kind;    // CfgKind
    uint8_t room;    // text room (with the zero); 0 for numbers and flags
    uint16_t offset; // of the field in HostConfig; 0 for CFG_SCRATCH
};

constexpr int CFG_LINE_COUNT = 323;

// Row i describes line i + 1 (the line numbers are checked where the rows
// are written, and not stored), packed in 3 bytes: the kind in the top 4
// bits of the offset's word, the room beside.
struct CfgLines {
    uint16_t kind_offset[CFG_LINE_COUNT]; // kind << 12 | offset
    uint8_t room[CFG_LINE_COUNT];
};
extern const CfgLines CFG_LINES;

constexpr int CFG_OFFSET_BITS = 12;

// Row i (0 to 322) of the table.
inline CfgLine cfg_line(int i) {
    uint16_t word = CFG_LINES.kind_offset[i];
    return CfgLine{static_cast<uint8_t>(word >> CFG_OFFSET_BITS), CFG_LINES.room[i],
                   static_cast<uint16_t>(word & ((1u << CFG_OFFSET_BITS) - 1))};
}
