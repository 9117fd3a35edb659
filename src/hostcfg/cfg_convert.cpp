// SPDX-License-Identifier: MIT
// The text conversions of the KESTRAN.DAT reader.
#include "hostcfg/cfg_convert.h"

#include <cstring>

void cfg_copy_bounded(char *dst, const char *src, uint16_t room) {
    if (room == 0) return;
    const void *zero = memchr(src, 0, room);
    uint16_t length = zero ? static_cast<uint16_t>(static_cast<const char *>(zero) - src) : room;
    if (length > room - 1) length = static_cast<uint16_t>(room - 1);
    memcpy(dst, src, length);
    dst[length] = 0;
}

char *cfg_strip_leading(char *text, char ch) {
    size_t run = 0;
    while (ch != 0 && text[run] == ch)
        ++run;
    if (run > 0) memmove(text, text + run, strlen(text + run) + 1);
    return text;
}

char *cfg_strip_trailing(char *text, char ch) {
    size_t length = strlen(text);
    while (length > 0 && text[length - 1] == ch)
        --length;
    text[length] = 0;
    return text;
}

static bool is_white_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int32_t cfg_parse_long(const char *text) {
    while (is_white_space(*text))
        ++text;
    bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    // Unsigned arithmetic wraps where a signed overflow would be undefined.
    uint32_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        value = value * 10u + static_cast<uint32_t>(*text - '0');
    if (negative) value = 0u - value;
    return static_cast<int32_t>(value);
}

uint16_t cfg_parse_hex(const char *text) {
    uint16_t value = 0;
    for (;; ++text) {
        unsigned digit;
        if (*text >= '0' && *text <= '9')
            digit = static_cast<unsigned>(*text - '0');
        else if (*text >= 'A' && *text <= 'F')
            digit = static_cast<unsigned>(*text - 'A' + 10);
        else if (*text >= 'a' && *text <= 'f')
            digit = static_cast<unsigned>(*text - 'a' + 10);
        else
            return value;
        value = static_cast<uint16_t>(value * 16u + digit);
    }
}

void cfg_parse_yes_mask(uint8_t *out, const char *text) {
    *out = 0;
    for (int i = 0; i < 7 && text[i] != 0; ++i)
        if (text[i] == 'Y') *out = static_cast<uint8_t>(*out | (1u << i));
}

// The host's words for dates that are no dates; each is matched on its first
// character and then on exactly the rest of the word.
struct DateWord {
    char first;
    const char *rest;
    uint16_t value;
};

static const DateWord DATE_WORDS[] = {
    {'0', "0-00-00", 33}, // 1 January 1980
    {'A', "RCH", 0xFFFF},
    {'D', "ELETE", 0xFFFE},
    {'O', "FF-LINE", 0xFFFF},
};

uint16_t cfg_parse_date(const char *text) {
    for (const DateWord &word : DATE_WORDS)
        if (text[0] == word.first && strncmp(text + 1, word.rest, strlen(word.rest)) == 0)
            return word.value;

    // Month, day, year. Each separator moves on by one value, and so does a
    // third digit in a row, so that 111094 reads as 11, 10, 94.
    unsigned values[3] = {0, 0, 0};
    int current = 0;
    int digits = 0;
    for (const char *p = text; *p != 0; ++p) {
        if (*p < '0' || *p > '9') {
            if (++current > 2) break;
            digits = 0;
            continue;
        }
        if (digits == 2) {
            if (++current > 2) break;
            digits = 0;
        }
        values[current] = values[current] * 10u + static_cast<unsigned>(*p - '0');
        ++digits;
    }
    unsigned month = values[0], day = values[1], year = values[2];
    if (month < 1 || month > 12 || day < 1 || day > 31 || year > 99) return 0;
    if (year < 80) year += 100;
    return static_cast<uint16_t>(month * 32u + day + (year - 80u) * 512u);
}
