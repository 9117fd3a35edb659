// SPDX-License-Identifier: MIT
// The retry policy: what is retried, the schedule of pauses (counted in spin
// iterations of the delay loop, never by the clock).
#include <gtest/gtest.h>

#include <string>

#include "filelayer/file_ops.h"
#include "filelayer/layer_fixture.h"
#include "filelayer/retry.h"
#include "platform/dos_file.h"
#include "platform/seams.h"

namespace {

using RetryPolicy = FileLayerTest;

// Loads the shared error record the way a failed call would leave it, so that retry_step can be
// driven without a real failure. Only code and action vary between callers. The class 10 and locus
// 2 are fixed marks, which lets a test see that the step under test leaves these two fields alone.
void prepare_failure(uint16_t code, uint8_t action) {
    FileError.code = code;
    FileError.action = action;
    FileError.error_class = 10;
    FileError.locus = 2;
}

// The pause the schedule gives after failure number n (1-based).
uint64_t pause_after_failure(int n) {
    // Failure 5 costs one short pause, failure 6 a short pause plus the long one, and failure 7 a
    // short pause again.
    return SHORT_PAUSE_SPINS + (n == 6 ? LONG_PAUSE_SPINS : 0);
}

// Each result of retry_step is the attempt number for the next call, so the loop walks the
// schedule by feeding the result back: 0 gives 1, 1 gives 2, up to 14 giving 15.
TEST_F(RetryPolicy, StepFollowsTheScheduleOfSixteenTries) {
    uint16_t attempt = 0;
    // Marked once although every round below expects just its own pause: reading spins_since_mark
    // also starts the next measurement.
    mark_spins();
    for (int failure = 1; failure <= 15; ++failure) {
        SCOPED_TRACE(failure);
        // Set afresh in each round, so every step decides from the same code and action whatever
        // the step before did to the record.
        prepare_failure(DOSERR_SHARING_VIOLATION, 2);
        int16_t next = retry_step(attempt, "DATA.TXT", "Opening");
        // An assertion that stops the test, because a -1 carried on as the unsigned attempt would
        // become 65535.
        ASSERT_EQ(next, failure);
        EXPECT_EQ(spins_since_mark(), pause_after_failure(failure));
        attempt = static_cast<uint16_t>(next);
    }
    prepare_failure(DOSERR_SHARING_VIOLATION, 2);
    // With attempt 15 the sixteenth try has failed and the policy gives up. The short pause is
    // still spent, unlike a refusal decided by the action, which costs no pause.
    EXPECT_EQ(retry_step(attempt, "DATA.TXT", "Opening"), -1);
    EXPECT_EQ(spins_since_mark(), SHORT_PAUSE_SPINS);
}

// Each row runs one first step. Actions 1 and 2 lead to another try, while 3, 4, 7 and 8 end at
// once. The critical-error failure is the exception: it is rewritten to 41 plus crit_error_code
// with action 1, and so is retried whatever action it came with.
TEST_F(RetryPolicy, StepDecidesFromTheSuggestedAction) {
    struct Case {
        uint16_t code;
        uint8_t action;
        uint8_t crit;
        int16_t result;
        uint16_t code_after;
        uint8_t action_after;
    } cases[] = {
        {DOSERR_SHARING_VIOLATION, 2, 0, 1, 32, 2},  // delay and retry
        {DOSERR_TOO_MANY_OPEN_FILES, 1, 0, 1, 4, 1}, // retry
        {DOSERR_FILE_NOT_FOUND, 3, 0, -1, 2, 3},     // ask the user: given up
        {DOSERR_INVALID_HANDLE, 4, 0, -1, 6, 4},     // abort after clean-up
        {DOSERR_DRIVE_NOT_READY, 7, 0, -1, 21, 7},   // retry after the user acted
        {FE_SHORT_WRITE, 3, 0, -1, 39, 3},           // a full disk
        {DOSERR_SHARING_VIOLATION, 8, 0, -1, 32, 8}, // a handle the layer did not open
        {DOSERR_FAIL_ON_INT24, 4, 0, 1, 41, 1},      // Fail on a critical error
        {DOSERR_FAIL_ON_INT24, 8, 0, 1, 41, 1},      // ... also on a foreign handle
        {DOSERR_FAIL_ON_INT24, 4, 2, 1, 43, 1},      // plus the critical-error code
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " action " << int(c.action));
        prepare_failure(c.code, c.action);
        // Set in every row, since it is a global that feeds the rewritten code: 0 gives 41 and 2
        // gives 43.
        crit_error_code = c.crit;
        mark_spins();
        EXPECT_EQ(retry_step(0, "DATA.TXT", "Reading"), c.result);
        EXPECT_EQ(spins_since_mark(), c.result == -1 ? 0 : SHORT_PAUSE_SPINS);
        EXPECT_EQ(FileError.code, c.code_after);
        EXPECT_EQ(FileError.action, c.action_after);
        // Class and locus keep the values from prepare_failure even in the rows where code and
        // action are rewritten.
        EXPECT_EQ(FileError.error_class, 10);
        EXPECT_EQ(FileError.locus, 2);
    }
}

// The last argument alone decides here: the same name and operation spin for nothing with false
// and for exactly one long pause with true.
TEST_F(RetryPolicy, LongWaitPausesOnlyWhenAsked) {
    mark_spins();
    long_wait("DATA.TXT", "Opening", false);
    EXPECT_EQ(spins_since_mark(), 0u);
    long_wait("DATA.TXT", "Opening", true);
    EXPECT_EQ(spins_since_mark(), LONG_PAUSE_SPINS);
}

TEST(MemFindByte, FindsTheFirstMatchWithinTheCount) {
    // The byte 0x1A stands at index 1 and index 3, so a search that ran from the back would return
    // the wrong address.
    const uint8_t block[] = {'a', 0x1A, 'b', 0x1A, 'c'};
    EXPECT_EQ(mem_find_byte(block, 0x1A, 5), block + 1);
    EXPECT_EQ(mem_find_byte(block, 'a', 5), block);
    EXPECT_EQ(mem_find_byte(block, 'c', 5), block + 4);
    EXPECT_EQ(mem_find_byte(block, 'c', 4), nullptr); // beyond the count
    EXPECT_EQ(mem_find_byte(block, 'z', 5), nullptr);
    EXPECT_EQ(mem_find_byte(block, 'a', 0), nullptr);
}

TEST_F(RetryPolicy, SharingViolationOnOpenIsTriedSixteenTimes) {
    tree.write("DATA.TXT", "x");
    // k failures, then an open that works; 16 failures exhaust the policy.
    for (int failures : {1, 5, 6, 9, 15, 16}) {
        SCOPED_TRACE(failures);
        platform_fail_reset();
        // The failure is armed for as many opens in a row as the round asks for. The open counts
        // below are compared exactly, so they have to start from zero in each round.
        platform_fail_call(SVC_OPEN, 1, DOSERR_SHARING_VIOLATION, static_cast<uint32_t>(failures));
        mark_spins();
        int16_t handle = open_retry("DATA.TXT", 0x40);
        // Adds up the expected spins: 5 failures make 5 short pauses, 6 make 6 short and one long,
        // and 16 make 16 short and one long, the pause after the last failure included.
        uint64_t pauses = 0;
        for (int n = 1; n <= failures; ++n)
            pauses += pause_after_failure(n);
        EXPECT_EQ(spins_since_mark(), pauses);
        // Both 15 and 16 failures end with 16 opens. With 15 the last open works, with 16 it is
        // the one that exhausts the policy.
        if (failures < 16) {
            EXPECT_EQ(platform_calls(SVC_OPEN), static_cast<uint32_t>(failures + 1));
            // Has to stop the test on failure, because the handle is used as an index into
            // OpenNameTable two lines on.
            ASSERT_GT(handle, 0);
            EXPECT_EQ(FileError.code, 0);
            EXPECT_STREQ(OpenNameTable[handle], "DATA.TXT");
            file_close(handle);
        } else {
            EXPECT_EQ(platform_calls(SVC_OPEN), 16u);
            EXPECT_EQ(handle, -1);
            EXPECT_EQ(FileError.code, DOSERR_SHARING_VIOLATION);
            EXPECT_EQ(FileError.action, 2);
            EXPECT_EQ(FileError.error_class, 10);
            EXPECT_EQ(FileError.locus, 2);
        }
    }
}

TEST_F(RetryPolicy, MissingFileIsTriedOnceWithoutPause) {
    mark_spins();
    EXPECT_EQ(open_retry("MISSING.TXT", 0x40), -1);
    EXPECT_EQ(platform_calls(SVC_OPEN), 1u);
    EXPECT_EQ(spins_since_mark(), 0u);
    EXPECT_EQ(FileError.code, DOSERR_FILE_NOT_FOUND);
    EXPECT_EQ(FileError.action, 3);
}

// A critical error answered Fail ends as 41 plus its code, and keeps the
// code it was raised with: one that may pass (SHARE's general failure, or
// one nobody saw) is tried 16 times, a write-protected disk or a drive not
// ready once, whose Fail the prompt is not asked again for.
TEST_F(RetryPolicy, PersistentCriticalErrorEndsAs41PlusItsCode) {
    struct {
        int16_t critical;
        uint32_t tries;
        uint16_t code_after;
        uint8_t action_after;
    } cases[] = {
        {-1, 16, 41, 1},
        {0x0C, 16, 41 + 0x0C, 1},
        {0x00, 1, 41, 4},
        {0x02, 1, 41 + 0x02, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.critical);
        platform_fail_reset();
        crit_error_code = 0;
        platform_fail_call(SVC_CREATE, 1, DOSERR_FAIL_ON_INT24, 100);
        platform_fail_critical_code(c.critical);
        EXPECT_EQ(create_retry("NEW.TXT", 0x42, 0), -1);
        EXPECT_EQ(platform_calls(SVC_CREATE), c.tries);
        EXPECT_EQ(FileError.code, c.code_after);
        EXPECT_EQ(FileError.action, c.action_after);
        EXPECT_EQ(FileError.kind, FK_CRITICAL);
        EXPECT_EQ(FileError.critical, c.critical < 0 ? CRITICAL_UNKNOWN : c.critical);
    }
}

TEST_F(RetryPolicy, ReadAndWriteRetryUntilTheyGoThrough) {
    tree.write("DATA.TXT", "abcdef");
    int16_t handle = file_open("DATA.TXT", 0x42);
    ASSERT_GT(handle, 0);
    char buffer[16] = {};

    // Two failed reads must leave the file position alone, so that the third try still delivers
    // the first four bytes.
    platform_fail_call(SVC_READ, 1, DOSERR_LOCK_VIOLATION, 2);
    mark_spins();
    EXPECT_EQ(read_retry(handle, buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    EXPECT_EQ(spins_since_mark(), 2 * SHORT_PAUSE_SPINS);

    // The end of the file is no failure: the short count comes back at once.
    EXPECT_EQ(read_retry(handle, buffer, 16), 2);
    // The code tells of the short read although the return value is the count of 2, so a caller
    // cannot take a nonzero code alone for a failed read.
    EXPECT_EQ(FileError.code, FE_SHORT_READ);
    EXPECT_EQ(read_retry(handle, buffer, 16), 0);
    EXPECT_EQ(spins_since_mark(), 0u);

    platform_fail_reset();
    platform_fail_call(SVC_WRITE, 1, DOSERR_SHARING_VIOLATION, 3);
    // Success is 0, not the number of bytes. The reads above stopped at the end of the file, so
    // the two bytes are appended to the six.
    EXPECT_EQ(write_retry(handle, "gh", 2), 0);
    EXPECT_EQ(platform_calls(SVC_WRITE), 4u);
    EXPECT_EQ(spins_since_mark(), 3 * SHORT_PAUSE_SPINS);
    file_close(handle);
    EXPECT_EQ(tree.read("DATA.TXT"), "abcdefgh");
}

TEST_F(RetryPolicy, FullDiskWriteFailsAtOnce) {
    int16_t handle = file_create("OUT.TXT", 0x42, 0);
    ASSERT_GT(handle, 0);
    // Armed for 10 calls, so a second try would fail too and show in the call count below.
    platform_fail_call(SVC_WRITE, 1, INJECT_SHORT_WRITE, 10);
    mark_spins();
    EXPECT_EQ(write_retry(handle, "abcd", 4), -1);
    EXPECT_EQ(platform_calls(SVC_WRITE), 1u);
    EXPECT_EQ(spins_since_mark(), 0u);
    EXPECT_EQ(FileError.code, FE_SHORT_WRITE);
    EXPECT_EQ(FileError.action, 3);
}

TEST_F(RetryPolicy, ForeignHandleIsTriedOnce) {
    // Handle 1 and one above 25 are no handles of the layer: one try, though
    // DOS's action says try again, and that action left in FileError.
    char buffer[4];
    for (int16_t handle : {int16_t{1}, int16_t{30}}) {
        SCOPED_TRACE(handle);
        platform_fail_reset();
        platform_fail_call(SVC_ANY, 1, DOSERR_SHARING_VIOLATION, 10);
        mark_spins();
        EXPECT_EQ(read_retry(handle, buffer, 4), -1);
        EXPECT_EQ(write_retry(handle, "ab", 2), -1);
        EXPECT_EQ(platform_calls(SVC_ANY), 2u);
        EXPECT_EQ(FileError.code, DOSERR_SHARING_VIOLATION);
        EXPECT_EQ(FileError.action, 2);
        EXPECT_EQ(spins_since_mark(), 0u);
    }
}

} // namespace
