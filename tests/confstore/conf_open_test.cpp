// SPDX-License-Identifier: MIT
// Opening the store: the choice of caching mode, open access and buffer size,
// the step-down when far memory is short, the header check and the count.
#include "store_fixture.h"
#include "stream_buffers.h" // per platform

#include <filesystem>
#include <initializer_list>

#include "platform/dos_file.h"
#include "platform/runtime.h"

namespace {

class ConfOpenTest : public StoreTest {};

constexpr uint8_t NOT_OPEN = 0xFF;

TEST_F(ConfOpenTest, ModeTable) {
    struct Case {
        uint8_t mode, cache_conferences, fido_enabled;
        uint16_t num_conferences;
        uint16_t cache_mode;
        uint8_t access; // of the files after the open; NOT_OPEN when closed
        uint16_t buffer_size;
    };
    const Case cases[] = {
        {1, 1, 0, 10, CONF_CACHE_NONE, BF_READWRITE, STREAM_CONF_BUFFER},
        {0, 0, 0, 10, CONF_CACHE_NONE, BF_READWRITE, 2048},
        {0, 1, 1, 10, CONF_CACHE_NONE, BF_READWRITE, STREAM_CONF_BUFFER}, // the Fido scan streams
        {0, 0, 1, 10, CONF_CACHE_NONE, BF_READWRITE, STREAM_CONF_BUFFER},
        {0, 1, 0, 86, CONF_CACHE_ALL, NOT_OPEN, 0},      // 63,554 bytes
        {0, 1, 0, 87, CONF_CACHE_RECENT, BF_READ, 2048}, // 64,293 bytes
        {0, 1, 0, 0, CONF_CACHE_RECENT, BF_READ,
         STREAM_CONF_BUFFER}, // no zero-size block: stepped down
    };
    generate(10, 10);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.mode) << int(c.cache_conferences)
                                        << int(c.fido_enabled) << " " << c.num_conferences);
        host_config.cache_conferences = c.cache_conferences;
        host_config.fido_enabled = c.fido_enabled;
        host_config.num_conferences = c.num_conferences;
        conf_open(c.mode);
        EXPECT_EQ(conf_store.cache_mode, c.cache_mode);
        EXPECT_EQ(conf_store.writable, c.mode);
        EXPECT_EQ(far_is_null(conf_store.cache), c.cache_mode == CONF_CACHE_NONE);
        for (const BufFile *file : {&conf_store.main_file, &conf_store.add_file}) {
            if (c.access == NOT_OPEN) {
                EXPECT_EQ(file->handle, BUF_CLOSED);
            } else {
                EXPECT_GT(file->handle, 0);
                EXPECT_EQ(file->flags & BUF_ACCESS_MASK, c.access);
                EXPECT_EQ(file->size, c.buffer_size);
            }
        }
        EXPECT_EQ(conf_store.count, 10);
        conf_close();
    }
}

// Real heap limits: the store settles for the next smaller cache.
TEST_F(ConfOpenTest, StepsDownWhenTheFarHeapIsShort) {
    struct Case {
        uint16_t num_conferences;
        uint32_t far_bytes;
        uint16_t cache_mode;
    };
    const Case cases[] = {
        {20, 20 * 739, CONF_CACHE_ALL},   {20, 20 * 739 - 1, CONF_CACHE_RECENT},
        {20, 11824 - 1, CONF_CACHE_NONE}, {87, 11824, CONF_CACHE_RECENT},
        {87, 11824 - 1, CONF_CACHE_NONE},
    };
    GeneratedStore store = generate(20, 20);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.num_conferences << " " << c.far_bytes);
        host_config.cache_conferences = 1;
        host_config.num_conferences = c.num_conferences;
        platform_set_heap_limits(NEAR_HEAP_DEFAULT, c.far_bytes);
        conf_open(0);
        EXPECT_EQ(conf_store.cache_mode, c.cache_mode);
        // A stepped-down store keeps its read-only open and works the same.
        if (c.cache_mode != CONF_CACHE_ALL) {
            EXPECT_EQ(conf_store.main_file.flags & BUF_ACCESS_MASK, BF_READ);
            EXPECT_EQ(conf_store.main_file.size,
                      c.num_conferences * 739 < 64000 ? STREAM_CONF_BUFFER : 2048);
        }
        for (uint16_t n : std::initializer_list<uint16_t>{0, 7, 19, 7})
            EXPECT_EQ(read_record(n), bytes_of(store.expected(n)));
        conf_close();
    }
}

// The Fido scan's buffers shrink to what the near heap has left (the main
// file takes its buffer first), and the records read the same.
TEST_F(ConfOpenTest, FidoScanBuffersSettleForTheNearHeap) {
    struct Case {
        uint32_t near_bytes;
        uint16_t main_size, add_size;
    };
    constexpr uint32_t S = STREAM_CONF_BUFFER;
    const Case cases[] = {{2 * S, S, S}, {3 * S / 2, S, S / 2}, {3 * S / 4, S / 2, S / 4}};
    GeneratedStore store = generate(20, 20);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.near_bytes);
        host_config.fido_enabled = 1;
        host_config.num_conferences = 20;
        platform_set_heap_limits(c.near_bytes, FAR_HEAP_DEFAULT);
        conf_open(0);
        EXPECT_EQ(conf_store.main_file.size, c.main_size);
        EXPECT_EQ(conf_store.add_file.size, c.add_size);
        for (uint16_t n = 0; n < 20; ++n)
            EXPECT_EQ(read_record(n), bytes_of(store.expected(n))) << n;
        conf_close();
    }
}

TEST_F(ConfOpenTest, CountsWholeRecordsAfterTheHeader) {
    struct Case {
        size_t records, extra;
        uint16_t count;
    };
    const Case cases[] = {{0, 0, 0}, {3, 100, 3}, {3, 547, 3}, {4, 0, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        GeneratedStore store = generate(uint16_t(c.records), 4, c.extra);
        host_config.num_conferences = 10;
        conf_open(0);
        EXPECT_EQ(conf_store.count, c.count);
        EXPECT_EQ(read_record(c.count), std::string(CONF_RECORD_SIZE, '\0'));
        if (c.count > 0) {
            EXPECT_EQ(read_record(c.count - 1), bytes_of(store.expected(c.count - 1)));
        }
        conf_close();
        EXPECT_EQ(main_on_disk(), store.main_file);
    }
}

TEST_F(ConfOpenTest, ACountBeyondSixteenBitsIsHeldAtTheLargest) {
    generate(0, 0);
    truncate("CNAMES.@@@", 2 + 65536ll * 548 + 10);
    host_config.fido_enabled = 1;
    conf_open(0);
    EXPECT_EQ(conf_store.count, 65535);
}

TEST_F(ConfOpenTest, ReopeningClosesTheOldStoreFirst) {
    generate(5, 5);
    select(CONF_CACHE_RECENT);
    conf_open(0);
    conf_open(0);
    conf_open(0);
    conf_close();
    // Nothing of the three opens is left in far memory.
    FarPtr whole_heap = far_alloc(FAR_HEAP_DEFAULT);
    EXPECT_FALSE(far_is_null(whole_heap));
    far_release(whole_heap);
}

// The fatal ends, each run in a child process in the test's directory.
class ConfOpenDeathTest : public StoreTest {
  protected:
    void expect_fatal(const std::string &message) {
        EXPECT_EXIT(conf_open(0), testing::ExitedWithCode(99), "");
        EXPECT_EQ(tree_.read("ENDKST"), "ABNORMAL EXIT\r\n" + message + "\r\n");
    }
};

constexpr const char *FORMAT_WRONG = "CNAMES.@@@ file is formatted wrong - run KSTSETUP!";

TEST_F(ConfOpenDeathTest, HeaderWordMustBeTheRecordSize) {
    for (const std::string &main :
         {word_bytes(549) + std::string(548, 'x'), std::string("\x24"), std::string()}) {
        SCOPED_TRACE(main.size());
        for (uint8_t fido : std::initializer_list<uint8_t>{0, 1}) {
            write_files(main, "");
            host_config.cache_conferences = 1;
            host_config.fido_enabled = fido;
            expect_fatal(FORMAT_WRONG);
            EXPECT_EQ(main_on_disk(), main);
        }
    }
}

// Reading never makes a conference file, whichever open the mode takes: a
// CNAMES.ADD made anew and empty would read every conference as deleted.
TEST_F(ConfOpenDeathTest, AMissingFileIsFatalInEveryModeAndNeverMade) {
    struct {
        const char *label;
        uint8_t cache, fido;
    } modes[] = {{"cached, read-only open", 1, 0},
                 {"uncached, read-write open", 0, 0},
                 {"Fido on, read-write open", 1, 1}};
    for (const auto &m : modes) {
        SCOPED_TRACE(m.label);
        std::filesystem::remove(tree_.at("CNAMES.@@@"));
        std::filesystem::remove(tree_.at("CNAMES.ADD"));
        host_config.cache_conferences = m.cache;
        host_config.fido_enabled = m.fido;
        expect_fatal("Unable to open CNAMES.@@@ file");
        EXPECT_FALSE(tree_.exists("CNAMES.@@@"));
        EXPECT_FALSE(tree_.exists("CNAMES.ADD"));
        tree_.write("CNAMES.@@@", word_bytes(548));
        expect_fatal("Unable to open CNAMES.ADD file");
        EXPECT_EQ(main_on_disk(), word_bytes(548));
        EXPECT_FALSE(tree_.exists("CNAMES.ADD"));
    }
}

} // namespace

namespace {

TEST_F(ConfOpenDeathTest, AFailedSeekForTheLengthIsNoEmptyStore) {
    // Counted as no records, every conference would read as deleted.
    generate(5, 5);
    host_config.num_conferences = 5;
    host_config.fido_enabled = 1;
    // The first seek: growing the buffers to the Fido scan's size moves
    // neither handle, which already stands where the file is read next.
    platform_fail_call(SVC_SEEK, 1, DOSERR_READ_FAULT);
    expect_fatal(FORMAT_WRONG);
}

} // namespace
