// SPDX-License-Identifier: MIT
// The driver's small units in this process: the bitmap, the Fido test, the
// removal line, the reason words and the names beside a Fido file.
#include <gtest/gtest.h>

#include <cstring>

#include "driver/conf_bitmap.h"
#include "driver/failure_report.h"
#include "driver/fido_names.h"
#include "driver/fido_record.h"
#include "driver/fido_scan.h"
#include "driver_support.h"
#include "filelayer/file_ops.h"
#include "filelayer/retry.h"
#include "platform/dos_file.h"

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

// The packed copy and the previous file are named after the Fido file: the
// extension's first and last character, the directory as written; a path
// that ends in no file name, or would not fit, names none.
TEST(FidoNames, CopyAndPreviousFileFollowTheExtension) {
    struct Case {
        const char *fido;
        const char *copy; // "" for none
        const char *previous;
    } cases[] = {
        {"C:\\KST\\FIDO.CFG", "C:\\KST\\FIDO.$CG", "C:\\KST\\FIDO.~CG"},
        {"FIDO.AB", "FIDO.$AB", "FIDO.~AB"},
        {"C:FIDO.C", "C:FIDO.$C", "C:FIDO.~C"},
        {"/KST/FIDO", "/KST/FIDO.$", "/KST/FIDO.~"},
        {"c:/kst/fido.cfg", "c:/kst/fido.$cg", "c:/kst/fido.~cg"},
        // Read as DOS reads the name: trailing dots dropped, cut to 8.3.
        {"C:\\KST\\FIDO.CFG.", "C:\\KST\\FIDO.$CG", "C:\\KST\\FIDO.~CG"},
        {"C:\\KST\\LONGFIDONAME.CFGX", "C:\\KST\\LONGFIDO.$CG", "C:\\KST\\LONGFIDO.~CG"},
        // Its own copy's name: FIDO.$$G.
        {"FIDO.$$G", "FIDO.$$G", "FIDO.~$G"},
        {"C:\\KST\\", "", ""},
        {"C:\\KST\\..", "", ""},
        {"C:", "", ""},
        {"C:\\A234567\\B234567\\C234567\\D234567\\E234567\\F234567\\G234567\\FIDO.CFG", "", ""},
    };
    for (const Case &c : cases) {
        char copy[FILE_PATH_ROOM] = "-", previous[FILE_PATH_ROOM] = "-";
        EXPECT_EQ(packed_copy_path(c.fido, copy), *c.copy ? 0 : -1) << c.fido;
        EXPECT_EQ(previous_file_path(c.fido, previous), *c.previous ? 0 : -1) << c.fido;
        if (*c.copy) {
            EXPECT_STREQ(copy, c.copy) << c.fido;
        }
        if (*c.previous) {
            EXPECT_STREQ(previous, c.previous) << c.fido;
        }
    }
    // The form a Fido file may not have: it may be another's copy.
    EXPECT_TRUE(fido_side_form("FIDO.$CG"));
    EXPECT_TRUE(fido_side_form("KSTPACK.$$$"));
    EXPECT_TRUE(fido_side_form("FIDO.~"));
    EXPECT_FALSE(fido_side_form("FIDO.C$G"));
    EXPECT_FALSE(fido_side_form("FIDO"));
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
        {0, "Z", "\nremoved     0 Z..."},
        {32767, "TOP", "\nremoved 32767 TOP..."},
        {55536, "WIDE", "\nremoved -10000 WIDE..."},
        {65436, "D", "\nremoved  -100 D..."},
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
        print_removal_line(&image.record, false);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
    }
}

TEST(RemovalLine, OnATerminalNamesShowTheirControlCharactersInCaretNotation) {
    struct {
        std::string name;
        std::string shown;
    } cases[] = {
        {"A\x1b[2JB\x7f", "A^[[2JB^?"},
        {std::string(241, '\x01'),
         [] {
             std::string carets;
             for (int i = 0; i < 241; ++i)
                 carets += "^A";
             return carets;
         }()},
    };
    for (const auto &c : cases) {
        FidoConfRecord record;
        std::string bytes = fido_record_bytes({9, c.name});
        memcpy(record.bytes, bytes.data(), sizeof record.bytes);
        testing::internal::CaptureStdout();
        print_removal_line(&record, true);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nremoved     9 " + c.shown + "...");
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

// 41 plus the critical-error code that the handler of /B recorded names the
// critical error; without a recorded code 41 is the missing buffer.
TEST(FailureReport, ACriticalErrorAnsweredFailIsNamed) {
    char room[16];
    EXPECT_STREQ(reason_words(41, room), "insufficient memory");
    crit_error_code = 0x0C;
    EXPECT_STREQ(reason_words(41 + 0x0C, room), "general failure (critical error)");
    EXPECT_STREQ(reason_words(41, room), "insufficient memory");
    EXPECT_STREQ(reason_words(53 + 1, room), "DOS error 54");
    crit_error_code = 0x07;
    EXPECT_STREQ(reason_words(41 + 0x07, room), "critical error");
    crit_error_code = 0;
}

// The line words the failure taken where it was met: a clean-up call that
// failed after it, leaving another last error, changes neither its reason
// nor the platform's refusal.
TEST(FailureReport, TheLineSaysTheFailureTakenNotTheLastError) {
    struct {
        RunFailure failure;
        const char *line;
    } cases[] = {
        {{DOSERR_ACCESS_DENIED, DOS_REFUSAL_SYMLINK},
         "kstpack: cannot create tmp.cfg: access denied (a symbolic link)\n"},
        {{DOSERR_SHARING_VIOLATION, DOS_REFUSAL_NONE},
         "kstpack: cannot create tmp.cfg: sharing violation\n"},
    };
    for (const auto &c : cases) {
        FileError = FileErrorState{};
        FileError.code = DOSERR_INVALID_HANDLE; // what the failed close left
        FileError.refusal = DOS_REFUSAL_HARD_LINKS;
        testing::internal::CaptureStderr();
        report_failure("create", "tmp.cfg", c.failure);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
    }
    FileError = FileErrorState{};
}

} // namespace
