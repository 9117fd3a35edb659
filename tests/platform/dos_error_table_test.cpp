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
