// SPDX-License-Identifier: MIT
// Far fill and copy: exact lengths, odd ones included, nothing beyond.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "platform/far_mem.h"

namespace {

// Runs each length through a fill and then a copy over a target preset to 0xAA, so that a missed
// byte and an overrun both show as a wrong value.
TEST(FarMemory, FillAndCopyTouchExactlyTheirLength) {
    for (uint16_t length : std::initializer_list<uint16_t>{0, 1, 2, 7, 8}) {
        SCOPED_TRACE(length);
        // Four bytes longer than the largest length, so the end of the block can be watched: with
        // length 7, bytes 7 to 11 must still hold 0xAA.
        uint8_t target[12];
        memset(target, 0xAA, sizeof(target));
        far_fill(far_from_near(target), 0x3C, length);
        for (uint16_t i = 0; i < sizeof(target); ++i)
            EXPECT_EQ(target[i], i < length ? 0x3C : 0xAA);

        const uint8_t source[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        memset(target, 0xAA, sizeof(target));
        far_copy(far_from_near(target), far_from_near(const_cast<uint8_t *>(source)), length);
        for (uint16_t i = 0; i < sizeof(target); ++i)
            EXPECT_EQ(target[i], i < length ? source[i] : 0xAA);
    }
}

} // namespace
