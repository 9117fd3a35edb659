// SPDX-License-Identifier: MIT
// The near and far heaps: capacities, the free-size query, zero-byte
// requests, the start-up settings and the refusal of foreign blocks.
#include <cstdint>
#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/hosted/hosted.h"
#include "platform/runtime.h"
#include "platform/seams.h"

namespace {

// Drives both allocators through one cycle: set the capacities, allocate, read what is left,
// release. The capacities and the environment belong to the whole process, so each test starts
// from what the one before left. The fixture therefore puts the limits back after every test,
// while the blocks are each test's own to release.
constexpr uint32_t NEAR_DEFAULT = 64 * 1024;
constexpr uint32_t FAR_DEFAULT = 400 * 1024;

class Heaps : public ::testing::Test {
  protected:
    void TearDown() override {
        platform_set_heap_limits(NEAR_DEFAULT, FAR_DEFAULT);
        unsetenv("KSTPACK_NEAR_HEAP");
        unsetenv("KSTPACK_FAR_HEAP");
    }
};

TEST_F(Heaps, ZeroByteRequestsGetNoBlock) {
    EXPECT_EQ(near_alloc(0), nullptr);
    EXPECT_TRUE(far_is_null(far_alloc(0)));
    near_release(nullptr); // releasing null is harmless
    far_release(far_null());
}

TEST_F(Heaps, NearHeapAccountsEveryBlockAgainstItsCapacity) {
    platform_set_heap_limits(1000, FAR_DEFAULT);
    EXPECT_EQ(near_free_size(), 1000);
    auto *first = static_cast<uint8_t *>(near_alloc(600));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(near_free_size(), 400);
    // One byte over the 400 left, so this fails on the capacity alone.
    EXPECT_EQ(near_alloc(401), nullptr);
    EXPECT_EQ(near_free_size(), 400); // a refused request costs nothing
    void *second = near_alloc(400);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(near_free_size(), 0);
    EXPECT_EQ(near_alloc(1), nullptr);
    first[0] = 1;
    first[599] = 2; // the whole block is usable
    near_release(first);
    EXPECT_EQ(near_free_size(), 600);
    near_release(second);
    EXPECT_EQ(near_free_size(), 1000);
}

TEST_F(Heaps, NearFreeSizeIsTheLargestRequestThatCanSucceed) {
    // 64 KiB free is more than one 16-bit request can ask for.
    platform_set_heap_limits(NEAR_DEFAULT, FAR_DEFAULT);
    // The size is a 16-bit value: 65536 bytes are free, yet the answer stops at 65535. Once a
    // block of that size is taken, 65536 - 65535 leaves the 1 expected below.
    EXPECT_EQ(near_free_size(), 65535);
    void *block = near_alloc(near_free_size());
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(near_free_size(), 1);
    near_release(block);
}

TEST_F(Heaps, FreshBlocksAreNotZeroed) {
    auto *block = static_cast<uint8_t *>(near_alloc(16));
    ASSERT_NE(block, nullptr);
    EXPECT_NE(block[0] | block[15], 0); // as on DOS, nothing clears a new block
    near_release(block);
}

TEST_F(Heaps, FarHeapGivesBlocksBeyondASegmentUpToItsCapacity) {
    FarPtr whole = far_alloc(FAR_DEFAULT);
    ASSERT_FALSE(far_is_null(whole));
    // Offset 409599 lies well past 64 KiB, so the last byte is reached only if far_add carries
    // beyond a 16-bit offset.
    far_poke8(far_add(whole, FAR_DEFAULT - 1), 0x5A);
    EXPECT_EQ(far_peek8(far_add(whole, FAR_DEFAULT - 1)), 0x5A);
    EXPECT_TRUE(far_is_null(far_alloc(1)));
    far_release(whole);
    // A second block of the full capacity fits only if the release gave back every byte.
    FarPtr again = far_alloc(FAR_DEFAULT);
    EXPECT_FALSE(far_is_null(again));
    far_release(again);
}

TEST_F(Heaps, LoweredCapacityRefusesUntilBlocksComeBack) {
    void *block = near_alloc(500);
    ASSERT_NE(block, nullptr);
    // The limit drops below the 500 bytes in use. The free size must stop at 0, since 300 - 500 in
    // unsigned arithmetic would wrap to a huge number.
    platform_set_heap_limits(300, 0);
    EXPECT_EQ(near_free_size(), 0);
    EXPECT_EQ(near_alloc(1), nullptr);
    EXPECT_TRUE(far_is_null(far_alloc(1)));
    near_release(block);
    EXPECT_EQ(near_free_size(), 300);
}

TEST_F(Heaps, StartupSettingsSetTheCapacities) {
    setenv("KSTPACK_NEAR_HEAP", "2048", 1);
    setenv("KSTPACK_FAR_HEAP", "4096", 1);
    hosted_heap_settings();
    EXPECT_EQ(near_free_size(), 2048);
    FarPtr block = far_alloc(4096);
    EXPECT_FALSE(far_is_null(block));
    EXPECT_TRUE(far_is_null(far_alloc(1)));
    far_release(block);
}

TEST_F(Heaps, MalformedStartupSettingIsReportedAndIgnored) {
    for (const char *text : {"", "12k", "-5", "0x100", "99999999999"}) {
        // 1234 is neither the default nor any of the texts, so a fallback to the default or a
        // partly parsed "12k" would show in the free size.
        platform_set_heap_limits(1234, FAR_DEFAULT);
        setenv("KSTPACK_NEAR_HEAP", text, 1);
        testing::internal::CaptureStderr();
        hosted_heap_settings();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(near_free_size(), 1234) << text;
        EXPECT_NE(err.find("KSTPACK_NEAR_HEAP"), std::string::npos) << text;
    }
}

TEST_F(Heaps, ReleasingABlockOfTheOtherHeapStopsTheProgram) {
    FarPtr far_block = far_alloc(32);
    ASSERT_FALSE(far_is_null(far_block));
    // The death test runs the bad release in a child process, so the block is still live here and
    // must be released below.
    EXPECT_DEATH(near_release(far_block.p), "not a live near-heap block");
    far_release(far_block);
}

} // namespace
