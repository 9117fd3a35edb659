// SPDX-License-Identifier: MIT
// DOS's answers to get extended error, as every implementation gives them.
#include <gtest/gtest.h>

#include "platform/dos_error_table.h"

TEST(DosErrorTable, AnswersAsDosWithShare) {
    struct Case {
        uint16_t code;
        uint8_t error_class, action, locus;
    } cases[] = {
        {DOSERR_FILE_NOT_FOUND, 8, 3, 2}, // no retry for a missing file
        {DOSERR_ACCESS_DENIED, 3, 3, 2},
        {DOSERR_INSUFFICIENT_MEMORY, 1, 4, 5}, // locus memory
        {DOSERR_SHARING_VIOLATION, 10, 2, 2},  // the retryable pair
        {DOSERR_LOCK_VIOLATION, 10, 2, 2},
        {DOSERR_FAIL_ON_INT24, 13, 4, 1},
        {DOSERR_GENERAL_FAILURE, 13, 4, 2},
        {7, 13, 4, 2}, // without an entry: a general failure
        {0xFFFF, 13, 4, 2},
    };
    for (const Case &c : cases) {
        DosExtendedError e = dos_error_answer(c.code);
        EXPECT_EQ(e.code, c.code);
        EXPECT_EQ(e.error_class, c.error_class) << c.code;
        EXPECT_EQ(e.action, c.action) << c.code;
        EXPECT_EQ(e.locus, c.locus) << c.code;
    }
}

// An emulator's simplified answer becomes DOS's; DOS's own answers stay,
// also where they differ from the table (the locus of an attribute change).
TEST(DosErrorTable, AnswersWithoutDosSignsGetTheTable) {
    struct Case {
        DosExtendedError given, expected;
    } cases[] = {
        {{DOSERR_FILE_NOT_FOUND, 8, 1, 0}, {DOSERR_FILE_NOT_FOUND, 8, 3, 2}}, // DOSBox
        {{DOSERR_ACCESS_DENIED, 0, 1, 0}, {DOSERR_ACCESS_DENIED, 3, 3, 2}},   // DOSBox
        {{DOSERR_FILE_EXISTS, 0, 1, 0}, {DOSERR_FILE_EXISTS, 12, 3, 2}},      // DOSBox
        {{DOSERR_SHARING_VIOLATION, 10, 0, 2}, {DOSERR_SHARING_VIOLATION, 10, 2, 2}},
        {{DOSERR_ACCESS_DENIED, 3, 3, 1}, {DOSERR_ACCESS_DENIED, 3, 3, 1}}, // DOS's own
        {{DOSERR_SHARING_VIOLATION, 10, 2, 2}, {DOSERR_SHARING_VIOLATION, 10, 2, 2}},
        {{DOSERR_FAIL_ON_INT24, 13, 4, 1}, {DOSERR_FAIL_ON_INT24, 13, 4, 1}},
    };
    for (const Case &c : cases) {
        DosExtendedError e = dos_error_as_dos(c.given);
        EXPECT_EQ(e.code, c.expected.code);
        EXPECT_EQ(e.error_class, c.expected.error_class) << c.given.code;
        EXPECT_EQ(e.action, c.expected.action) << c.given.code;
        EXPECT_EQ(e.locus, c.expected.locus) << c.given.code;
    }
}
