// SPDX-License-Identifier: MIT
// Composing and splitting conference records: field positions, the name
// divided across the two halves, and no byte written outside a record.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "confstore/conf_record.h"

namespace {

constexpr uint8_t POISON = 0xAA;

// A record between two poisoned guards, to catch writes past either end.
template <typename Record>
struct Guarded {
    uint8_t before[16];
    Record record;
    uint8_t after[16];

    // The fill goes into the record alone; the guards get POISON regardless. Output records keep
    // the default fill, so a later check for zeros also proves that the bytes were written.
    explicit Guarded(uint8_t fill = POISON) {
        memset(before, POISON, sizeof(before));
        memset(record.bytes, fill, sizeof(record.bytes));
        memset(after, POISON, sizeof(after));
    }
    bool guards_intact() const {
        for (uint8_t b : before)
            if (b != POISON) return false;
        for (uint8_t b : after)
            if (b != POISON) return false;
        return true;
    }
};

// Stops at the first zero byte or after room bytes, so a field that lost its zero gives a string
// of the full room and fails the comparison instead of reading on.
std::string text_at(const uint8_t *bytes, size_t room) {
    return std::string(reinterpret_cast<const char *>(bytes), strnlen((const char *)bytes, room));
}

bool all_zero(const uint8_t *bytes, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if (bytes[i] != 0) return false;
    return true;
}

void fill_random(uint8_t *bytes, size_t length, std::mt19937 &rng) {
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<uint8_t>(rng());
}

// The main half holds 13 name characters and a zero, the additional half 47 and a zero, so 13 + 47
// = 60 is the longest name that survives a split.
TEST(ConfRecordTest, SplitDividesTheNameAtCharacterThirteen) {
    struct Case {
        size_t length;
        std::string head, tail;
    };
    const std::string sixty(60, 'N');
    const Case cases[] = {
        {0, "", ""},
        {13, std::string(13, 'N'), ""},
        {14, std::string(13, 'N'), "N"},
        {60, std::string(13, 'N'), std::string(47, 'N')},
        // No zero byte within the 61-byte field: cut at 60 characters.
        {61, std::string(13, 'N'), std::string(47, 'N')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        Guarded<ConfRecord> record(0);
        // The record is zeroed beforehand, so the name already has its zero byte, except at length
        // 61, which covers the whole field, bytes 0 to 60.
        memset(record.record.bytes, 'N', c.length);
        Guarded<ConfMainRecord> main;
        Guarded<ConfAddRecord> add;
        conf_split(&main.record, &add.record, &record.record);

        EXPECT_EQ(text_at(main.record.bytes, CONF_MAIN_NAME_ROOM), c.head);
        // The rest of each name field must be zero, terminator included: at length 14 that is one
        // byte here and 47 bytes of the tail.
        EXPECT_TRUE(
            all_zero(main.record.bytes + c.head.size(), CONF_MAIN_NAME_ROOM - c.head.size()));
        EXPECT_EQ(text_at(add.record.bytes + CONF_ADD_NAME_TAIL, CONF_ADD_NAME_TAIL_ROOM), c.tail);
        EXPECT_TRUE(all_zero(add.record.bytes + CONF_ADD_NAME_TAIL + c.tail.size(),
                             CONF_ADD_NAME_TAIL_ROOM - c.tail.size()));
        EXPECT_TRUE(main.guards_intact() && add.guards_intact());
    }
}

// The halves start out poisoned, so zeros after the first split show that it also writes the bytes
// that have no source in the record.
TEST(ConfRecordTest, SplitFillsEveryByteOfBothHalves) {
    Guarded<ConfRecord> zero(0);
    Guarded<ConfMainRecord> main;
    Guarded<ConfAddRecord> add;
    conf_split(&main.record, &add.record, &zero.record);
    EXPECT_TRUE(all_zero(main.record.bytes, CONF_MAIN_SIZE));
    EXPECT_TRUE(all_zero(add.record.bytes, CONF_ADD_SIZE));

    // Bytes 144-207 of the additional record are not part of a ConfRecord.
    Guarded<ConfRecord> full(0xFF);
    // The halves still hold the zeros of the first split, so this checks that no 0xFF from the
    // record lands in the unused bytes.
    conf_split(&main.record, &add.record, &full.record);
    EXPECT_TRUE(all_zero(add.record.bytes + CONF_ADD_UNUSED, 64));
    EXPECT_TRUE(main.guards_intact() && add.guards_intact());
}

TEST(ConfRecordTest, ComposeJoinsTheNamePartsAndStopsInsideTheField) {
    Guarded<ConfMainRecord> main(0);
    Guarded<ConfAddRecord> add(0);
    Guarded<ConfRecord> record;
    memcpy(main.record.bytes, "ABC", 3);
    memcpy(add.record.bytes + CONF_ADD_NAME_TAIL, "DEF", 3);
    conf_compose(&main.record, &add.record, &record.record);
    // The tail follows the last character of the main part, not offset 13, so a short main part
    // leaves no gap.
    EXPECT_EQ(text_at(record.record.bytes, CONF_REC_NAME_ROOM), "ABCDEF");
    EXPECT_TRUE(all_zero(record.record.bytes + 6, CONF_REC_NAME_ROOM - 6));

    // Both name parts without their zero byte: cut to 13 and 47 characters.
    memset(main.record.bytes, 'M', CONF_MAIN_NAME_ROOM);
    memset(add.record.bytes + CONF_ADD_NAME_TAIL, 'T', CONF_ADD_NAME_TAIL_ROOM);
    conf_compose(&main.record, &add.record, &record.record);
    EXPECT_EQ(text_at(record.record.bytes, CONF_REC_NAME_ROOM),
              std::string(13, 'M') + std::string(47, 'T'));
    // The 13 and 47 characters fill bytes 0 to 59, which leaves byte 60 for the zero.
    EXPECT_EQ(record.record.bytes[60], 0);
    EXPECT_TRUE(record.guards_intact());
}

// Main fields behind the name move up by 61 - 14 = 47 bytes, so stored byte 547 becomes 594.
// Additional bytes 0 to 143 follow from 595, so 143 becomes 738.
TEST(ConfRecordTest, StoredFieldsLandAtTheirRecordOffsets) {
    struct Case {
        bool in_main;
        size_t stored, combined;
    };
    const Case cases[] = {
        {true, CONF_MAIN_NET_FLAG, 74},
        {true, CONF_MAIN_REPAIR_FLAG, 108},
        {true, CONF_MAIN_REPAIR_WORD, 114},
        {true, CONF_MAIN_PATH, 121},
        {true, 547, 594},
        {false, 0, 595},
        {false, CONF_ADD_DIRECTORY, 649},
        {false, CONF_ADD_LETTERS, 681},
        {false, CONF_ADD_NET_TYPE, 722},
        {false, 143, 738},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.combined);
        ConfMainRecord main{};
        ConfAddRecord add{};
        (c.in_main ? main.bytes : add.bytes)[c.stored] = 0x5A;
        ConfRecord record;
        conf_compose(&main, &add, &record);
        // Looking at the whole record shows that the marked byte lands in one place and nowhere
        // else.
        for (size_t i = 0; i < CONF_RECORD_SIZE; ++i)
            ASSERT_EQ(record.bytes[i], i == c.combined ? 0x5A : 0) << i;
    }
}

TEST(ConfRecordTest, SplitAndComposeGiveBackTheSameBytes) {
    std::mt19937 rng(7);
    for (size_t length : {0, 5, 13, 14, 40, 60}) {
        SCOPED_TRACE(length);
        ConfRecord record;
        fill_random(record.bytes, CONF_RECORD_SIZE, rng);
        memset(record.bytes, 'x', length);
        // A split zero-fills the name fields behind the name, so random bytes left here would not
        // come back. At length 60 this writes just the zero at byte 60.
        memset(record.bytes + length, 0, CONF_REC_NAME_ROOM - length);
        ConfMainRecord main;
        ConfAddRecord add;
        conf_split(&main, &add, &record);
        ConfRecord again;
        conf_compose(&main, &add, &again);
        EXPECT_EQ(memcmp(record.bytes, again.bytes, CONF_RECORD_SIZE), 0);

        // The other way round: the stored halves come back, but for 144-207.
        ConfMainRecord main2;
        ConfAddRecord add2;
        conf_split(&main2, &add2, &again);
        EXPECT_EQ(memcmp(main.bytes, main2.bytes, CONF_MAIN_SIZE), 0);
        // Both additional halves come from conf_split, which zeroes bytes 144 to 207, so the
        // comparison can cover the full record.
        EXPECT_EQ(memcmp(add.bytes, add2.bytes, CONF_ADD_SIZE), 0);
    }
}

} // namespace
