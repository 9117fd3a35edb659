// SPDX-License-Identifier: MIT
// The line reader of KESTRAN.DAT: every call takes exactly one line of
// host_config_file, as text of a given room or as a typed value.
#pragma once

#include <cstdint>

#include "filelayer/buf_file.h"

constexpr uint16_t CFG_LINE_ROOM = 2048; // the longest line is 2047 characters
constexpr uint16_t CFG_VALUE_ROOM = 10;  // only the first 9 characters of a value count

// The open KESTRAN.DAT; the only file the readers read.
extern BufFile host_config_file;

// The next line without trailing spaces, cut to width - 1 characters: 0, or -1
// at the end of the file or on a read failure (out is then empty).
int16_t cfg_read_line(char *out, uint16_t width);
// The length of the line cfg_read_line read last, before its cut to width.
uint16_t cfg_line_length(void);
// The next line as a decimal number (0 at the end of the file).
int32_t cfg_read_int(void);
int32_t cfg_read_long(void);
// 1 when the next line holds -1 (low 16 bits all ones), else 0.
uint8_t cfg_read_flag(void);
// The next line as a hexadecimal number (0 at the end of the file).
uint16_t cfg_read_hex(void);
