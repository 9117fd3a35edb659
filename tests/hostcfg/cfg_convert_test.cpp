// SPDX-License-Identifier: MIT
// The pure conversions of the KESTRAN.DAT reader, each driven by a table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "hostcfg/cfg_convert.h"

// Checks the conversions that turn one line of text into a number, a bit mask, a date or a bounded
// string. Each test walks a table of inputs and expected results and prints the offending text on
// a mismatch. The functions need no shared state, so rows and tests are independent. Those that
// write to a caller's buffer get one filled beforehand, which shows both missing and excess
// writes.
TEST(CfgParseLong, ConvertsLikeAtol) {
    struct Case {
        const char *text;
        int32_t value;
    } cases[] = {
        {"42", 42},
        {" 42", 42},
        {"\t-7", -7},
        {"+15", 15},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"- 5", 0},
        {"-1", -1},
        {"65535", 65535},
        {"123456789", 123456789},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"4294967297", 1}, // wraps
    };
    for (const Case &c : cases)
        EXPECT_EQ(cfg_parse_long(c.text), c.value) << '"' << c.text << '"';
}

// Reading stops at the first character that is no hex digit: "2F8h" gives 2 * 256 + 15 * 16 + 8 =
// 760, and "0x3F8" gives 0 because it stops at the x. A leading space stops it as well, unlike
// cfg_parse_long. Longer numbers keep their low 16 bits, so "12345" becomes 0x2345.
TEST(CfgParseHex, ReadsDigitsUntilTheFirstOtherCharacter) {
    struct Case {
        const char *text;
        uint16_t value;
    } cases[] = {
        {"3F8", 1016},     {"3f8", 1016},    {"2F8h", 760}, {"0x3F8", 0}, {" 3F8", 0},
        {"12345", 0x2345}, {"FFFF", 0xFFFF}, {"", 0},       {"G1", 0},    {"aBcD", 0xABCD},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cfg_parse_hex(c.text), c.value) << '"' << c.text << '"';
}

// Character i sets bit i, counted from 0: "YNNNNNY" gives 1 + 64 = 65. An eighth Y adds nothing,
// so eight of them still give 127.
TEST(CfgParseYesMask, SetsABitForEachUpperCaseYInTheFirstSeven) {
    struct Case {
        const char *text;
        uint8_t mask;
    } cases[] = {
        {"YNNNNNY", 65}, {"YYYYYYYY", 127}, {"y", 0},  {"", 0},
        {"NY", 2},       {"NNNNNNNY", 0},   {"YN", 1},
    };
    for (const Case &c : cases) {
        // Preset with stray bits, so a conversion that only added bits, or left the mask alone for
        // an empty text, would fail.
        uint8_t mask = 0xAA;
        cfg_parse_yes_mask(&mask, c.text);
        EXPECT_EQ(mask, c.mask) << '"' << c.text << '"';
    }
}

// A date is month * 32 + day + (year - 1980) * 512: 11-10-94 gives 352 + 10 + 7168 = 7530.
// Two-digit years below 80 belong to the next century, so 79 is 2079 and adds 99 * 512. Only two
// year digits count, which makes 1994 read as 19, or 2019. Days are checked against 1 to 31 but
// not against the month, so 02-31-99 passes. 00-00-00 becomes 1 January 1980, which is 33.
TEST(CfgParseDate, GivesDosPackedDatesAndTheWordsForNoDate) {
    struct Case {
        const char *text;
        uint16_t date;
    } cases[] = {
        {"11-10-94", 7530},
        {"1/5/80", 37},
        {"12-31-79", 51103},
        {"111094", 7530},
        {"00-00-00", 33},
        {"ARCHIVE", 0xFFFF},
        {"ARCH", 0xFFFF},
        {"DELETED", 0xFFFE},
        {"OFF-LINE", 0xFFFF},
        {"OFF", 0},
        {"ARC", 0},
        {"DEL", 0},
        {"13-01-94", 0},
        {"11--10-94", 0},
        {"11-10-1994", 11 * 32 + 10 + 39 * 512},
        {" 11-10-94", 0},
        {"02-31-99", 2 * 32 + 31 + 19 * 512},
        {"00-01-94", 0},
        {"01-00-94", 0},
        {"01-32-94", 0},
        {"", 0},
        {"0-00-00", 0},
        {"01-01-00", 32 + 1 + 20 * 512},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cfg_parse_date(c.text), c.date) << '"' << c.text << '"';
}

// dst is poisoned and ends in a sentinel, so a write past the room shows.
TEST(CfgCopyBounded, CopiesAtMostRoomMinusOneAndNeverWritesPastTheRoom) {
    struct Case {
        const char *src;
        uint16_t room;
        const char *result;
    } cases[] = {
        {"Hello", 6, "Hello"}, {"Hello", 4, "Hel"}, {"Hello", 1, ""},
        {"", 5, ""},           {"Hi", 10, "Hi"},    {"Hello", 5, "Hell"},
    };
    for (const Case &c : cases) {
        char dst[16];
        memset(dst, '#', sizeof dst);
        // The room includes the closing zero: "Hello" in a room of 4 becomes "Hel", and a room of
        // 1 leaves an empty string.
        cfg_copy_bounded(dst, c.src, c.room);
        EXPECT_STREQ(dst, c.result);
        for (size_t i = c.room; i < sizeof dst; ++i)
            ASSERT_EQ(dst[i], '#') << c.src << " room " << c.room;
    }
}

TEST(CfgCopyBounded, ReadsNoMoreThanRoomCharactersOfAnUnterminatedSource) {
    const char src[4] = {'A', 'B', 'C', 'D'}; // no zero anywhere
    char dst[4];
    // Room and source are both 4 bytes. Measuring the source first would run past its end, since
    // no zero stops the scan.
    cfg_copy_bounded(dst, src, sizeof dst);
    EXPECT_STREQ(dst, "ABC");
}

TEST(CfgStrip, RemovesTheWholeLeadingOrTrailingRun) {
    struct Case {
        const char *text;
        char ch;
        const char *leading;
        const char *trailing;
    } cases[] = {
        {".ABC", '.', "ABC", ".ABC"}, {"..TXT", '.', "TXT", "..TXT"},
        {"...", '.', "", ""},         {"", '.', "", ""},
        {"A.B.", '.', "A.B.", "A.B"}, {"Hello   ", ' ', "Hello   ", "Hello"},
        {"  x  ", ' ', "x  ", "  x"}, {"\tx\t ", ' ', "\tx\t ", "\tx\t"},
    };
    for (const Case &c : cases) {
        char text[32];
        // Both functions change the text in place and return its start, so each gets a fresh copy
        // of the row.
        strcpy(text, c.text);
        EXPECT_EQ(cfg_strip_leading(text, c.ch), text);
        EXPECT_STREQ(text, c.leading) << '"' << c.text << '"';
        strcpy(text, c.text);
        EXPECT_EQ(cfg_strip_trailing(text, c.ch), text);
        EXPECT_STREQ(text, c.trailing) << '"' << c.text << '"';
    }
}
