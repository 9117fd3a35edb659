// SPDX-License-Identifier: MIT
// Reading records by number in each caching mode.
#include "store_fixture.h"
#include "stream_buffers.h" // per platform

#include <initializer_list>

#include "platform/dos_file.h"

namespace {

class ConfReadTest : public StoreTest {};

const uint16_t MODES[] = {CONF_CACHE_ALL, CONF_CACHE_RECENT, CONF_CACHE_NONE};

TEST_F(ConfReadTest, EveryModeGivesTheSameRecords) {
    // 20 main records; CNAMES.ADD has 17 whole records and part of an 18th.
    GeneratedStore store = generate(20, 17, 300, 100);
    // Ascending, then jumps and repeats that make the recent cache hit, miss
    // and evict, then numbers past the end.
    std::vector<uint16_t> order;
    for (uint16_t n = 0; n < 20; ++n)
        order.push_back(n);
    for (uint16_t n :
         std::initializer_list<uint16_t>{19, 3, 3, 17, 0, 18, 5, 17, 12, 1, 0, 20, 21, 65535})
        order.push_back(n);

    for (uint16_t mode : MODES) {
        SCOPED_TRACE(mode);
        select(mode);
        conf_open(0);
        ASSERT_EQ(conf_store.cache_mode, mode);
        EXPECT_EQ(conf_store.count, 20);
        for (uint16_t n : order)
            ASSERT_EQ(read_record(n), bytes_of(store.expected(n))) << n;
        conf_close();
        EXPECT_EQ(main_on_disk(), store.main_file);
        EXPECT_EQ(add_on_disk(), store.add_file);
    }
}

// The scan's reads: the three bytes of the Fido test as conf_read composes
// them, for records in place in the buffers, across their ends, cut short,
// past the end of either file, and with the name only in CNAMES.ADD.
TEST_F(ConfReadTest, TheFidoBytesAreThoseOfTheWholeRecordInEveryMode) {
    // Enough main records to run past the scan's buffers; CNAMES.@@@ ends
    // inside a record, CNAMES.ADD holds fewer whole records and part of one.
    const uint16_t records = static_cast<uint16_t>(2 * STREAM_CONF_BUFFER / CONF_MAIN_SIZE + 5);
    const uint16_t adds = static_cast<uint16_t>(records - 9);
    GeneratedStore store = generate(records, adds, 300, 100);
    // Names empty in CNAMES.@@@ (the first byte then comes from the tail in
    // CNAMES.ADD), empty in both, and net flags and types of each kind.
    for (uint16_t n = 0; n < records; ++n) {
        uint8_t *main = store.mains[n].bytes;
        if (n % 3 == 0) main[CONF_MAIN_NAME] = 0;
        if (n % 5 == 0) main[CONF_MAIN_NET_FLAG] = 0;
        store.main_file[CONF_MAIN_HEADER_SIZE + n * CONF_MAIN_SIZE + CONF_MAIN_NAME] =
            static_cast<char>(main[CONF_MAIN_NAME]);
        store.main_file[CONF_MAIN_HEADER_SIZE + n * CONF_MAIN_SIZE + CONF_MAIN_NET_FLAG] =
            static_cast<char>(main[CONF_MAIN_NET_FLAG]);
        if (n >= adds) continue;
        uint8_t *add = store.adds[n].bytes;
        if (n % 6 == 0) add[CONF_ADD_NAME_TAIL] = 0;
        if (n % 2 == 0) add[CONF_ADD_NET_TYPE] = CONF_NET_TYPE_FIDO;
        store.add_file[n * CONF_ADD_SIZE + CONF_ADD_NAME_TAIL] =
            static_cast<char>(add[CONF_ADD_NAME_TAIL]);
        store.add_file[n * CONF_ADD_SIZE + CONF_ADD_NET_TYPE] =
            static_cast<char>(add[CONF_ADD_NET_TYPE]);
    }
    write_files(store.main_file, store.add_file);
    // Ascending as the scan reads, then by number, mixed with whole reads
    // that leave the buffers elsewhere.
    std::vector<uint16_t> order;
    for (uint16_t n = 0; n < records + 2; ++n)
        order.push_back(n);
    for (uint16_t n : std::initializer_list<uint16_t>{7, 3, 40, 39, 0, 65535})
        order.push_back(n);
    const size_t fields[] = {CONF_REC_NAME, CONF_REC_NET_FLAG, CONF_REC_NET_TYPE};
    for (uint16_t mode : {CONF_CACHE_RECENT, CONF_CACHE_NONE}) {
        SCOPED_TRACE(mode);
        select(mode, records);
        conf_open(0);
        ASSERT_EQ(conf_store.cache_mode, mode);
        for (size_t i = 0; i < order.size(); ++i) {
            uint16_t n = order[i];
            if (i % 11 == 10) read_record(static_cast<uint16_t>(n / 2));
            ConfRecord record;
            memset(record.bytes, 0xCC, sizeof(record.bytes));
            conf_read_fido_bytes(n, &record);
            ConfRecord expected = store.expected(n);
            for (size_t at : fields)
                ASSERT_EQ(record.bytes[at], expected.bytes[at]) << n << " at " << at;
        }
        EXPECT_EQ(conf_store.read_error, 0u);
        if (mode == CONF_CACHE_NONE) {
            // After the scan the buffers shrink for the pack; reads by number
            // still give whole records.
            conf_end_scan();
            EXPECT_LT(conf_store.main_file.size, CONF_MAIN_SIZE * 2u);
            for (uint16_t n : std::initializer_list<uint16_t>{5, 0, records - 1, 40})
                ASSERT_EQ(read_record(n), bytes_of(store.expected(n))) << n;
        }
        conf_close();
    }
    // The whole-store cache, on a store small enough for it.
    GeneratedStore small = generate(20, 17, 300, 100);
    select(CONF_CACHE_ALL);
    conf_open(0);
    ASSERT_EQ(conf_store.cache_mode, CONF_CACHE_ALL);
    for (uint16_t n = 0; n < 22; ++n) {
        ConfRecord record;
        conf_read_fido_bytes(n, &record);
        for (size_t at : fields)
            ASSERT_EQ(record.bytes[at], small.expected(n).bytes[at]) << n;
    }
}

TEST_F(ConfReadTest, RecentCacheReplacesFirstInFirstOut) {
    GeneratedStore store = generate(20, 20);
    select(CONF_CACHE_RECENT);
    conf_open(0);
    for (uint16_t n = 0; n <= 16; ++n)
        read_record(n);
    // Conference 16 took slot 0 and pushed conference 0 out of the table.
    EXPECT_EQ(conf_store.slots[0].conf_number, 16);
    EXPECT_EQ(conf_store.slots[0].slot, 0);
    EXPECT_EQ(conf_store.slots[15].conf_number, 1);
    EXPECT_EQ(conf_store.slots[15].slot, 1);
    EXPECT_EQ(conf_store.next_slot, 1);

    // A hit leaves everything as it is.
    read_record(16);
    read_record(16);
    EXPECT_EQ(conf_store.next_slot, 1);

    // Conference 0 again is a miss: it takes slot 1, and 1 drops out.
    EXPECT_EQ(read_record(0), bytes_of(store.expected(0)));
    EXPECT_EQ(conf_store.slots[0].conf_number, 0);
    EXPECT_EQ(conf_store.slots[0].slot, 1);
    EXPECT_EQ(conf_store.next_slot, 2);
    for (const ConfSlot &entry : conf_store.slots)
        EXPECT_NE(entry.conf_number, 1);
}

TEST_F(ConfReadTest, CachedRecordsAreNotReadAgain) {
    GeneratedStore store = generate(4, 4);
    for (uint16_t mode : {CONF_CACHE_ALL, CONF_CACHE_RECENT}) {
        SCOPED_TRACE(mode);
        write_files(store.main_file, store.add_file);
        select(mode);
        conf_open(0);
        std::string first = read_record(2);
        // Another process changes the files; the cache keeps what it holds.
        GeneratedStore other = generate(4, 4, 0, 0, 99);
        EXPECT_EQ(read_record(2), first);
        EXPECT_NE(read_record(2), bytes_of(other.expected(2)));
        conf_close();
    }
}

TEST_F(ConfReadTest, AllModeServesReadsWithBothFilesClosed) {
    GeneratedStore store = generate(5, 5);
    select(CONF_CACHE_ALL, 5);
    conf_open(0);
    EXPECT_EQ(conf_store.main_file.handle, BUF_CLOSED);
    EXPECT_EQ(conf_store.add_file.handle, BUF_CLOSED);
    uint32_t reads = platform_calls(SVC_READ), seeks = platform_calls(SVC_SEEK);
    for (uint16_t n = 0; n < 5; ++n)
        EXPECT_EQ(read_record(n), bytes_of(store.expected(n)));
    EXPECT_EQ(platform_calls(SVC_READ), reads);
    EXPECT_EQ(platform_calls(SVC_SEEK), seeks);
}

TEST_F(ConfReadTest, AllModeHoldsOnlyTheConfiguredConferences) {
    // CNAMES.@@@ has more records than the host configuration names.
    generate(8, 8);
    select(CONF_CACHE_ALL, 3);
    conf_open(0);
    EXPECT_EQ(conf_store.count, 8);
    EXPECT_EQ(read_record(5), std::string(CONF_RECORD_SIZE, '\0'));
}

TEST_F(ConfReadTest, AClosedStoreGivesZeroRecords) {
    generate(5, 5);
    for (uint16_t mode : MODES) {
        SCOPED_TRACE(mode);
        select(mode);
        conf_open(0);
        conf_close();
        EXPECT_EQ(read_record(1), std::string(CONF_RECORD_SIZE, '\0'));
    }
}

TEST_F(ConfReadTest, AReadErrorDuringTheFillLosesOnlyThatRecord) {
    // The main record that runs past the first buffer, and a few beyond.
    const uint16_t cut = (STREAM_CONF_BUFFER - CONF_MAIN_HEADER_SIZE) / CONF_MAIN_SIZE;
    const uint16_t records = static_cast<uint16_t>(cut + 6);
    GeneratedStore store = generate(records, records);
    select(CONF_CACHE_ALL, records);
    // Reads: the main buffer with the header, the whole of CNAMES.ADD, then the
    // main buffer that main record `cut` runs into; that one fails.
    platform_fail_call(SVC_READ, 3, DOSERR_READ_FAULT);
    conf_open(0);
    EXPECT_EQ(platform_injected(), 1u);
    ConfMainRecord unread{};
    ConfRecord damaged;
    conf_compose(&unread, &store.adds[cut], &damaged);
    for (uint16_t n = 0; n < records; ++n)
        EXPECT_EQ(read_record(n), bytes_of(n == cut ? damaged : store.expected(n))) << n;
}

// The I/O behind the reads: whole-buffer reads, no seeks for a scan in order,
// and at most one seek and one read per half for a record by number.
TEST_F(ConfReadTest, AllModeReadsEachFileOnceStraightThrough) {
    GeneratedStore store = generate(80, 80);
    select(CONF_CACHE_ALL, 80);
    uint32_t reads = platform_calls(SVC_READ);
    conf_open(0);
    // Whole buffers: 43,842 and 20,480 bytes, each read through once.
    uint32_t main_reads = uint32_t(store.main_file.size()) / STREAM_CONF_BUFFER + 1;
    uint32_t add_reads = uint32_t(store.add_file.size()) / STREAM_CONF_BUFFER + 1;
    EXPECT_LE(platform_calls(SVC_READ) - reads, main_reads + add_reads);
}

TEST_F(ConfReadTest, OnDemandModesScanInOrderWithoutReReading) {
    GeneratedStore store = generate(60, 60);
    for (uint16_t mode : {CONF_CACHE_RECENT, CONF_CACHE_NONE}) {
        SCOPED_TRACE(mode);
        select(mode);
        conf_open(0);
        uint32_t reads = platform_calls(SVC_READ), seeks = platform_calls(SVC_SEEK);
        for (uint16_t n = 0; n < 60; ++n)
            read_record(n);
        // 2048-byte buffers: each buffer of each file is filled once.
        uint32_t buffers = uint32_t(store.main_file.size()) / 2048 + 1 +
                           uint32_t(store.add_file.size()) / 2048 + 1;
        EXPECT_LE(platform_calls(SVC_READ) - reads, buffers);
        EXPECT_EQ(platform_calls(SVC_SEEK) - seeks, 0u);
        conf_close();
    }
}

TEST_F(ConfReadTest, ARecordByNumberCostsOneSeekAndOneReadPerHalf) {
    GeneratedStore store = generate(60, 60);
    for (uint16_t mode : {CONF_CACHE_RECENT, CONF_CACHE_NONE}) {
        SCOPED_TRACE(mode);
        select(mode);
        conf_open(0);
        for (uint16_t n : std::initializer_list<uint16_t>{59, 30, 2, 45, 17}) {
            uint32_t reads = platform_calls(SVC_READ), seeks = platform_calls(SVC_SEEK);
            EXPECT_EQ(read_record(n), bytes_of(store.expected(n)));
            EXPECT_LE(platform_calls(SVC_READ) - reads, 2u) << n;
            EXPECT_LE(platform_calls(SVC_SEEK) - seeks, 2u) << n;
        }
        conf_close();
    }
}

} // namespace

namespace {

// A record read as zeros because the files failed must be told from one that
// is really empty, or a caller takes a live conference for a deleted one.
TEST_F(ConfReadTest, AFailedLoadIsKeptForTheCallerAndAShortAddFileIsNot) {
    struct Case {
        const char *what;
        DosService service;
        uint32_t nth;         // counted from after the open
        uint16_t add_records; // 0: as many as CNAMES.@@@ holds
        uint16_t expected_error;
        const char *file;
    };
    const Case cases[] = {
        {"main read fails", SVC_READ, 2, 0, DOSERR_READ_FAULT, "CNAMES.@@@"},
        {"add read fails", SVC_READ, 1, 0, DOSERR_READ_FAULT, "CNAMES.ADD"},
        {"seek fails", SVC_SEEK, 1, 0, DOSERR_READ_FAULT, "CNAMES."},
        {"short CNAMES.ADD", SVC_COUNT, 0, 7, 0, ""},
    };
    // Past the first buffer of CNAMES.@@@, so that a later load reads it again.
    const uint16_t records =
        static_cast<uint16_t>((STREAM_CONF_BUFFER - CONF_MAIN_HEADER_SIZE) / CONF_MAIN_SIZE + 10);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        generate(records, c.add_records ? c.add_records : records);
        select(CONF_CACHE_NONE, records);
        conf_open(0);
        EXPECT_EQ(conf_store.read_error, 0u);
        if (c.service != SVC_COUNT) platform_fail_call(c.service, c.nth, c.expected_error);
        // Records far apart, so that every load goes to the files.
        for (uint16_t n = 0; n < records; n = static_cast<uint16_t>(n + 9))
            read_record(n);
        EXPECT_EQ(conf_store.read_error, c.expected_error);
        EXPECT_NE(std::string(conf_store.read_error_path).find(c.file), std::string::npos)
            << conf_store.read_error_path;
        platform_fail_reset();
        conf_close();
        conf_open(0); // a fresh open starts clean
        EXPECT_EQ(conf_store.read_error, 0u);
        // The scan's reads keep the same failure, and zero what failed.
        if (c.service != SVC_COUNT) platform_fail_call(c.service, c.nth, c.expected_error);
        for (uint16_t n = 0; n < records; n = static_cast<uint16_t>(n + 9)) {
            ConfRecord record;
            conf_read_fido_bytes(n, &record);
        }
        EXPECT_EQ(conf_store.read_error, c.expected_error);
        EXPECT_NE(std::string(conf_store.read_error_path).find(c.file), std::string::npos);
        platform_fail_reset();
        conf_close();
    }
}

} // namespace
