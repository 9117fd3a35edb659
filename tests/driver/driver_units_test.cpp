// The driver's small units in this process: the bitmap, the Fido test, the
// removal line, and copy_file and replace_file on a temporary drive.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "driver/conf_bitmap.h"
#include "driver/failure_report.h"
#include "driver/fido_record.h"
#include "driver/fido_scan.h"
#include "driver/file_copy.h"
#include "driver_support.h"
#include "platform/dos_file.h"
#include "platform/seams.h"

namespace {

TEST(ConfBitmap, BitsLieWhereTheFileOfConferencesPutsThem) {
    ConfBitmap bitmap;
    ASSERT_EQ(bitmap_alloc(&bitmap, 17), 0);
    EXPECT_EQ(bitmap.bytes, 3);
    struct {
        uint16_t number;
        size_t byte;
        uint8_t mask;
    } cases[] = {{0, 0, 0x01}, {7, 0, 0x80}, {9, 1, 0x02}, {16, 2, 0x01}};
    for (const auto &c : cases) {
        bitmap_set(&bitmap, c.number);
        EXPECT_EQ(bitmap.bits[c.byte], c.mask) << c.number;
        EXPECT_EQ(bitmap_test(&bitmap, c.number), 1);
        bitmap_clear(&bitmap, c.number);
        EXPECT_EQ(bitmap_test(&bitmap, c.number), 0);
        EXPECT_EQ(bitmap.bits[c.byte], 0);
    }
    bitmap_release(&bitmap);
    EXPECT_EQ(bitmap.bits, nullptr);
}

TEST(ConfBitmap, ZeroConferencesGetNoBlockAndTheMostGetAZeroedOne) {
    ConfBitmap bitmap;
    EXPECT_EQ(bitmap_alloc(&bitmap, 0), -1);
    EXPECT_EQ(bitmap.bits, nullptr);
    ASSERT_EQ(bitmap_alloc(&bitmap, 65535), 0);
    EXPECT_EQ(bitmap.bytes, 8192);
    for (uint16_t i = 0; i < bitmap.bytes; ++i)
        ASSERT_EQ(bitmap.bits[i], 0);
    bitmap_release(&bitmap);
}

TEST(FidoTest, NeedsANameTheNetFlagAndNetTypeFive) {
    struct {
        const char *label;
        uint8_t name, net_flag, net_type;
        bool fido;
    } cases[] = {
        {"all three", 'G', 1, 5, true},
        {"no name", 0, 1, 5, false},
        {"no net flag", 'G', 0, 5, false},
        {"another net type", 'G', 1, 4, false},
        {"any non-zero flag", 'G', 0xFF, 5, true},
        {"zero record", 0, 0, 0, false},
    };
    for (const auto &c : cases) {
        ConfRecord record;
        memset(record.bytes, 0, sizeof record.bytes);
        record.bytes[0] = c.name;
        record.bytes[74] = c.net_flag;
        record.bytes[722] = c.net_type;
        EXPECT_EQ(is_fido_conference(&record), c.fido) << c.label;
    }
}

TEST(RemovalLine, ShowsASigned16BitNumberAndANameBoundedByTheRecord) {
    struct {
        uint16_t number;
        std::string name;
        std::string line;
    } cases[] = {
        {7, "GENERAL", "\nremoved     7 GENERAL..."},
        {65535, "STRAY", "\nremoved    -1 STRAY..."},
        {32768, "", "\nremoved -32768 ..."},
        {123, std::string(241, 'N'), "\nremoved   123 " + std::string(241, 'N') + "..."},
    };
    for (const auto &c : cases) {
        struct {
            FidoConfRecord record;
            char poison[8];
        } image;
        memset(image.poison, 'X', sizeof image.poison);
        std::string bytes = fido_record_bytes({c.number, c.name});
        memcpy(image.record.bytes, bytes.data(), sizeof image.record.bytes);
        EXPECT_EQ(fido_record_number(&image.record), c.number);
        testing::internal::CaptureStdout();
        print_removal_line(&image.record);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
    }
}

TEST(FailureReport, ReasonsAreDosWordsOrTheNumber) {
    struct {
        uint16_t code;
        const char *words;
    } cases[] = {{5, "access denied"},   {32, "sharing violation"},
                 {39, "disk full"},      {40, "unexpected end of file"},
                 {200, "DOS error 200"}, {65535, "DOS error 65535"}};
    for (const auto &c : cases) {
        char room[16];
        EXPECT_STREQ(reason_words(c.code, room), c.words);
    }
}

// copy_file and replace_file on drive C: mapped onto a temporary tree, which
// is also the current directory.
class FileCopy : public ::testing::Test {
  protected:
    void SetUp() override {
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        saved_cwd_ = cwd;
        ASSERT_EQ(chdir(tree_.path().c_str()), 0);
        setenv("KSTPACK_DRIVE_C", tree_.path().c_str(), 1);
        platform_reset_files();
        platform_fail_reset();
    }
    void TearDown() override {
        unsetenv("KSTPACK_DRIVE_C");
        ASSERT_EQ(chdir(saved_cwd_.c_str()), 0);
    }
    uint16_t attributes(const char *path) {
        uint16_t value = 0xFFFF;
        dos_get_attributes(path, &value);
        return value;
    }
    uint16_t file_date(const char *path) {
        uint16_t time = 0, date = 0;
        int16_t h = dos_open(path, 0);
        dos_get_file_time(h, &time, &date);
        dos_close(h);
        return date;
    }
    TempTree tree_;
    std::string saved_cwd_;
};

TEST_F(FileCopy, CopiesWithTheSourcesDateAndAttributesPlusArchive) {
    tree_.write("tmp.cfg", std::string(32768, 'a')); // one full block, then an empty read
    tree_.write("KST/FIDO.CFG", "old");
    int16_t h = dos_open("tmp.cfg", 2);
    ASSERT_GE(h, 0);
    ASSERT_EQ(dos_set_file_time(h, 0x6000, 0x2A21), 0);
    dos_close(h);
    EXPECT_EQ(replace_file("tmp.cfg", "C:\\KST\\FIDO.CFG"), COPY_OK);
    EXPECT_EQ(tree_.read("KST/FIDO.CFG"), std::string(32768, 'a'));
    EXPECT_FALSE(tree_.exists("tmp.cfg"));
    EXPECT_EQ(file_date("C:\\KST\\FIDO.CFG"), 0x2A21);
    EXPECT_EQ(attributes("C:\\KST\\FIDO.CFG") & 0x21, DOS_ATTR_ARCHIVE);
}

TEST_F(FileCopy, RenamesOnOneDriveAndCopiesAcrossOrOverAnExistingTarget) {
    struct {
        const char *source, *target;
        bool target_exists;
    } cases[] = {
        {"C:\\A.DAT", "C:\\B.DAT", false}, // moved by rename
        {"C:\\A.DAT", "C:\\B.DAT", true},  // rename refused: copied over
        {"c:\\A.DAT", "C:\\B.DAT", false}, // counted as two drives: copied
    };
    for (const auto &c : cases) {
        tree_.write("A.DAT", "content");
        if (c.target_exists) tree_.write("B.DAT", "older");
        EXPECT_EQ(replace_file(c.source, c.target), COPY_OK) << c.source;
        EXPECT_EQ(tree_.read("B.DAT"), "content") << c.source;
        EXPECT_FALSE(tree_.exists("A.DAT")) << c.source;
        dos_delete("C:\\B.DAT");
    }
    tree_.write("A.DAT", "same");
    EXPECT_EQ(replace_file("A.DAT", "A.DAT"), COPY_OK);
    EXPECT_EQ(tree_.read("A.DAT"), "same");
}

TEST_F(FileCopy, CutsAtTheEofMarkAndKeepsReadOnly) {
    tree_.write("SRC.TXT", std::string("AB\x1A"
                                       "CD"));
    dos_set_attributes("SRC.TXT", DOS_ATTR_READONLY);
    EXPECT_EQ(copy_file("SRC.TXT", "DST.TXT", 1), COPY_OK);
    EXPECT_EQ(tree_.read("DST.TXT"), "AB");
    EXPECT_EQ(attributes("DST.TXT") & 0x21, DOS_ATTR_READONLY | DOS_ATTR_ARCHIVE);
}

TEST_F(FileCopy, FailuresLeaveTheSource) {
    EXPECT_EQ(copy_file("MISSING.DAT", "DST.DAT", 0), COPY_NO_SOURCE);
    EXPECT_FALSE(tree_.exists("DST.DAT"));
    tree_.write("SRC.DAT", "keep");
    EXPECT_EQ(replace_file("SRC.DAT", "C:\\NODIR\\DST.DAT"), COPY_NO_TARGET);
    EXPECT_EQ(tree_.read("SRC.DAT"), "keep");
    tree_.write("DST.DAT", "older");
    platform_fail_call(SVC_WRITE, 1, DOSERR_WRITE_FAULT);
    EXPECT_EQ(copy_file("SRC.DAT", "DST.DAT", 0), COPY_WRITE_FAILED);
    platform_fail_reset();
    EXPECT_FALSE(tree_.exists("DST.DAT"));
    EXPECT_EQ(tree_.read("SRC.DAT"), "keep");
}

} // namespace
