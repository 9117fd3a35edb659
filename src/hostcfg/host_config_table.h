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

// The rows are stored as runs: lines of one kind and room whose fields follow
// one another in HostConfig keep one row for all of them (129 runs for 323
// lines), which a walk in line order unfolds.
struct CfgWalk {
    uint8_t run = 0;  // the next run to unfold
    uint8_t left = 0; // rows of the present run not yet given
    CfgLine line{};   // the row given last
};

// The next row in line order (the first for a fresh walk), kept in the walk;
// call it at most CFG_LINE_COUNT times.
const CfgLine &cfg_walk_next(CfgWalk *walk);

// Row i (0 to 322) of the table, walked to from the first.
CfgLine cfg_line(int i);
