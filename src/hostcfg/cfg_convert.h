// SPDX-License-Identifier: MIT
// The text conversions of the KESTRAN.DAT reader: bounded copies, trimming,
// and decimal, hexadecimal, day-mask and date values. Pure functions.
#pragma once

#include <cstdint>

// Copies at most room - 1 characters of src and a zero into dst (room >= 1);
// reads at most room characters of src.
void cfg_copy_bounded(char *dst, const char *src, uint16_t room);
// Removes a leading run of ch by moving the rest down. Returns text.
char *cfg_strip_leading(char *text, char ch);
// Removes a trailing run of ch. Returns text.
char *cfg_strip_trailing(char *text, char ch);
// Like atol: white space, an optional sign, decimal digits up to the first
// other character; 0 without digits. Wraps in 32 bits.
int32_t cfg_parse_long(const char *text);
// Hexadecimal digits from the first character on, no sign or prefix; the low
// 16 bits of the value.
uint16_t cfg_parse_hex(const char *text);
// Bit i of *out for an upper-case 'Y' at position i, i from 0 to 6.
void cfg_parse_yes_mask(uint8_t *out, const char *text);
// A month-day-year text as a DOS packed date (years below 80 are 20yy), 0 when
// invalid; 00-00-00 gives 33, ARCH and OFF-LINE 65535, DELETE 65534.
uint16_t cfg_parse_date(const char *text);
