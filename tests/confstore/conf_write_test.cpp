// SPDX-License-Identifier: MIT
// The store opened for writing: creation, the repair of a short CNAMES.ADD,
// and records written and extended by number.
#include "store_fixture.h"

#include "filelayer/file_ops.h"

namespace {

// These tests put a pair of conference files on disk, open the store with conf_open(1), act on
// records by number and compare both files byte for byte with what they should hold. The repair
// cases build their input with repair_source and their expected output with rebuilt, so the rule
// for a rebuilt record is spelled out in the tests themselves. Some tests close the store before
// looking at the disk, others look while it is still open and so also require that the bytes are
// already written. One test opens for reading instead, to show that nothing changes.
class ConfWriteTest : public StoreTest {
  protected:
    // A main record with the fields the repair reads.
    static ConfMainRecord repair_source(const std::string &path, uint8_t flag, int16_t word) {
        ConfMainRecord main;
        // Filler that is not zero: any stray byte the repair copied from the main record would
        // differ from the zeros rebuilt expects.
        memset(main.bytes, 0x11, sizeof(main.bytes));
        main.bytes[CONF_MAIN_REPAIR_FLAG] = flag;
        // Low byte first, so -300 (0xFED4) is stored as D4 FE.
        main.bytes[CONF_MAIN_REPAIR_WORD] = uint8_t(word & 0xFF);
        main.bytes[CONF_MAIN_REPAIR_WORD + 1] = uint8_t((word >> 8) & 0xFF);
        // The extra byte copies the terminating zero; without it the path would run on into the
        // 0x11 filler.
        memcpy(main.bytes + CONF_MAIN_PATH, path.c_str(), path.size() + 1);
        return main;
    }
    // A rebuilt additional record: zero but for the directory and "RXS".
    static std::string rebuilt(const std::string &directory, bool letters) {
        std::string add(CONF_ADD_SIZE, '\0');
        add.replace(CONF_ADD_DIRECTORY, directory.size(), directory);
        if (letters) add.replace(CONF_ADD_LETTERS, 3, "RXS");
        return add;
    }
};

TEST_F(ConfWriteTest, OpeningForWritingCreatesAMissingStore) {
    // Three whole additional records with no main file beside them: the open must empty this file,
    // not adopt its records.
    tree_.write("CNAMES.ADD", std::string(3 * 256, 'a'));
    conf_open(1);
    EXPECT_EQ(conf_store.count, 0);
    EXPECT_EQ(conf_store.cache_mode, CONF_CACHE_NONE);
    EXPECT_EQ(add_on_disk(), "");
    conf_close();
    EXPECT_EQ(main_on_disk(), word_bytes(548));
}

TEST_F(ConfWriteTest, RepairRebuildsTheMissingAdditionalRecords) {
    const std::string dir31 = "C:\\" + std::string(27, 'D') + "\\"; // 31 characters
    const std::string dir32 = "C:\\" + std::string(28, 'D') + "\\"; // 32: no room for the zero
    struct Case {
        std::string path;
        uint8_t flag;
        int16_t word;
        std::string directory;
        bool letters;
    };
    // The directory is the path up to and including its last backslash, or empty if it has none or
    // the directory does not fit. The letters need a flag of 1 and a word that is zero or negative
    // when read as signed: -300 gets them, 1 does not, and -5 with flag 0 does not.
    const Case cases[] = {
        {"C:\\HOST\\CONF\\MSGS.DAT", 1, -1, "C:\\HOST\\CONF\\", true},
        {"MSGS.DAT", 1, 0, "", true},
        {"D:\\MSGS", 1, 1, "D:\\", false},
        {"\\", 0, -5, "\\", false},
        {dir31 + "X", 0, 0, dir31, false},
        {dir32 + "X", 1, -300, "", true},
        {"", 1, 5, "", false},
    };
    // Records 0 to 2 are in CNAMES.ADD (with part of record 3); 3 on are rebuilt.
    GeneratedStore store = generate(3, 3, 0, 100);
    // Adding the seven cases gives ten main records against three whole additional ones.
    std::string main_file = store.main_file;
    for (const Case &c : cases) {
        ConfMainRecord main = repair_source(c.path, c.flag, c.word);
        main_file += record_bytes(main.bytes, CONF_MAIN_SIZE);
    }
    write_files(main_file, store.add_file);
    conf_open(1);
    EXPECT_EQ(conf_store.count, 3 + std::size(cases));
    conf_close();

    std::string add = add_on_disk();
    // Exactly 10 * 256 = 2560 bytes: the 100 bytes of the partial record are replaced, not kept in
    // front of the rebuilt ones.
    ASSERT_EQ(add.size(), (3 + std::size(cases)) * CONF_ADD_SIZE);
    EXPECT_EQ(add.substr(0, 3 * 256), store.add_file.substr(0, 3 * 256));
    for (size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(cases[k].path);
        EXPECT_EQ(add.substr((3 + k) * 256, 256), rebuilt(cases[k].directory, cases[k].letters));
    }
    EXPECT_EQ(main_on_disk(), main_file);
}

// Flag 0 and word 7 would each deny the letters to a later record, so here they can only come from
// the record being number 0.
TEST_F(ConfWriteTest, RecordZeroAlwaysGetsTheLetters) {
    // CNAMES.ADD is missing: the read-write open creates it, the repair fills it.
    ConfMainRecord main = repair_source("C:\\A\\B", 0, 7);
    tree_.write("CNAMES.@@@", word_bytes(548) + record_bytes(main.bytes, CONF_MAIN_SIZE));
    conf_open(1);
    conf_close();
    EXPECT_EQ(add_on_disk(), rebuilt("C:\\A\\", true));
}

TEST_F(ConfWriteTest, ALongerAdditionalFileIsLeftAsItIs) {
    // Two main records against four additional ones and 10 loose bytes; neither the surplus
    // records nor the tail may be trimmed.
    GeneratedStore store = generate(2, 4, 0, 10);
    conf_open(1);
    conf_close();
    EXPECT_EQ(add_on_disk(), store.add_file);
    EXPECT_EQ(main_on_disk(), store.main_file);
}

TEST_F(ConfWriteTest, ReadingPastTheEndExtendsBothFiles) {
    GeneratedStore store = generate(10, 10);
    conf_open(1);
    EXPECT_EQ(read_record(9), bytes_of(store.expected(9)));
    // With ten records stored, reading number 12 appends 10, 11 and 12 as zeros, which makes the
    // count 13.
    EXPECT_EQ(read_record(12), std::string(CONF_RECORD_SIZE, '\0'));
    EXPECT_EQ(conf_store.count, 13);
    EXPECT_EQ(main_on_disk(), store.main_file + std::string(3 * 548, '\0'));
    EXPECT_EQ(add_on_disk(), store.add_file + std::string(3 * 256, '\0'));
    // Number 11 now lies inside the store, so this read must not extend it again.
    EXPECT_EQ(read_record(11), std::string(CONF_RECORD_SIZE, '\0'));
    EXPECT_EQ(conf_store.count, 13);
}

TEST_F(ConfWriteTest, WriteReplacesOrAppends) {
    GeneratedStore store = generate(10, 10);
    GeneratedStore other = generate(2, 2, 0, 0, 5);
    // generate also writes its files, so the second call replaced the first store on disk; this
    // puts it back.
    write_files(store.main_file, store.add_file);
    ConfRecord record = other.expected(0);
    // A short name, zero-padded as a composed record holds it.
    memset(record.bytes + 5, 0, CONF_REC_NAME_ROOM - 5);
    ConfMainRecord main;
    ConfAddRecord add;
    // The halves as they should appear in each file, for the comparison on disk below.
    conf_split(&main, &add, &record);

    conf_open(1);
    EXPECT_EQ(conf_write(3, &record), 0);
    EXPECT_EQ(conf_store.count, 10);
    // A number equal to the count is the first free one, so this write appends.
    EXPECT_EQ(conf_write(10, &record), 0);
    EXPECT_EQ(conf_store.count, 11);
    EXPECT_EQ(read_record(3), bytes_of(record));
    EXPECT_EQ(read_record(10), bytes_of(record));

    std::string main_file = main_on_disk(), add_file = add_on_disk();
    ASSERT_EQ(main_file.size(), 2 + 11 * 548u);
    ASSERT_EQ(add_file.size(), 11 * 256u);
    std::string main_bytes = record_bytes(main.bytes, CONF_MAIN_SIZE);
    std::string add_bytes = record_bytes(add.bytes, CONF_ADD_SIZE);
    EXPECT_EQ(main_file.substr(2 + 3 * 548, 548), main_bytes);
    EXPECT_EQ(main_file.substr(2 + 10 * 548), main_bytes);
    EXPECT_EQ(add_file.substr(3 * 256, 256), add_bytes);
    EXPECT_EQ(add_file.substr(10 * 256), add_bytes);
    // The neighbours of record 3 must be untouched: the header with records 0 to 2, then records 4
    // to 9.
    EXPECT_EQ(main_file.substr(0, 2 + 3 * 548), store.main_file.substr(0, 2 + 3 * 548));
    EXPECT_EQ(main_file.substr(2 + 4 * 548, 6 * 548), store.main_file.substr(2 + 4 * 548));
}

TEST_F(ConfWriteTest, AWriteFarPastTheEndFillsTheGapWithZeroRecords) {
    GeneratedStore store = generate(2, 2);
    ConfRecord record = store.expected(1);
    conf_open(1);
    // Two records exist, so 2, 3 and 4 become the gap and the count ends at 6.
    EXPECT_EQ(conf_write(5, &record), 0);
    EXPECT_EQ(conf_store.count, 6);
    for (uint16_t n = 2; n < 5; ++n)
        EXPECT_EQ(read_record(n), std::string(CONF_RECORD_SIZE, '\0'));
    EXPECT_EQ(main_on_disk().size(), 2 + 6 * 548u);
    EXPECT_EQ(add_on_disk().size(), 6 * 256u);
}

TEST_F(ConfWriteTest, NumberSixtyFiveThousandFiveHundredThirtyFiveIsNeverStored) {
    // Storing it would wrap the count to 0, and every later read would then
    // write a zero record over the real one.
    GeneratedStore store = generate(3, 3);
    conf_open(1);
    // Unlike other reads past the end of a store open for writing, this one must not extend it.
    EXPECT_EQ(read_record(65535), std::string(CONF_RECORD_SIZE, '\0'));
    ConfRecord record = store.expected(1);
    EXPECT_EQ(conf_write(65535, &record), -1);
    EXPECT_EQ(conf_store.count, 3);
    EXPECT_EQ(read_record(0), bytes_of(store.expected(0)));
    conf_close();
    EXPECT_EQ(main_on_disk(), store.main_file);
    EXPECT_EQ(add_on_disk(), store.add_file);
}

TEST_F(ConfWriteTest, AStoreOpenForReadingWritesNothing) {
    // One additional record for three main ones would be repaired by an open for writing.
    GeneratedStore store = generate(3, 1);
    host_config.fido_enabled = 1;
    conf_open(0);
    EXPECT_EQ(read_record(7), std::string(CONF_RECORD_SIZE, '\0'));
    EXPECT_EQ(conf_store.count, 3);
    conf_close();
    EXPECT_EQ(main_on_disk(), store.main_file);
    EXPECT_EQ(add_on_disk(), store.add_file);
}

TEST_F(ConfWriteTest, AFailedSeekOrWriteIsReportedAndLeavesTheCountTrue) {
    // A write in place, one that appends, and one past a gap of zero records;
    // each with its first seek or write failing for good.
    const uint16_t targets[] = {1, 3, 6};
    const DosService services[] = {SVC_SEEK, SVC_WRITE};
    for (uint16_t n : targets) {
        for (DosService service : services) {
            SCOPED_TRACE(std::string(platform_service_name(service)) + " " + std::to_string(n));
            // Fresh files in each round, because the successful write at its end may have extended
            // them.
            GeneratedStore store = generate(3, 3);
            conf_open(1);
            ConfRecord record = store.expected(2);
            // Set after the open, so that the fault meets the write under test and not the
            // opening.
            platform_fail_call(service, 1, DOSERR_WRITE_FAULT, 1000);
            EXPECT_EQ(conf_write(n, &record), -1);
            EXPECT_EQ(FileError.code, DOSERR_WRITE_FAULT);
            EXPECT_EQ(conf_store.count, 3);
            platform_fail_reset();
            // The same open store must accept the write once the fault is gone, without being
            // reopened.
            EXPECT_EQ(conf_write(n, &record), 0);
            // Targets 1, 3 and 6 give counts of 3, 4 and 7.
            EXPECT_EQ(conf_store.count, n < 3 ? 3 : n + 1);
            conf_close();
        }
    }
}

} // namespace
