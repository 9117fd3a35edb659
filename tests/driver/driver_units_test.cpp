// SPDX-License-Identifier: MIT
// The driver's small units in this process: the bitmap, the Fido test, the
// removal line, the reason words and the names beside a Fido file.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "driver/conf_bitmap.h"
#include "driver/dos_reason.h"
#include "driver/failure_report.h"
#include "driver/fido_names.h"
#include "driver/fido_record.h"
#include "driver/fido_scan.h"
#include "driver_support.h"
#include "filelayer/file_ops.h"
#include "filelayer/retry.h"
#include "platform/dos_file.h"
#include "platform/seams.h"

namespace {

// Conference n lies in byte n / 8 under the mask 1 << (n % 8): 9 is in byte 1 with mask 0x02.
TEST(ConfBitmap, BitsLieWhereTheFileOfConferencesPutsThem) {
    ConfBitmap bitmap;
    ASSERT_EQ(bitmap_alloc(&bitmap, 17), 0);
    // 17 bits round up to three bytes, the last holding only conference 16.
    EXPECT_EQ(bitmap.bytes, 3);
    struct {
        uint16_t number;
        size_t byte;
        uint8_t mask;
    } cases[] = {{0, 0, 0x01}, {7, 0, 0x80}, {9, 1, 0x02}, {16, 2, 0x01}};
    for (const auto &c : cases) {
        bitmap_set(&bitmap, c.number);
        // Compares the whole byte, so a stray neighbouring bit would fail too. This works because
        // the bit is cleared again before the next case: 0 and 7 share byte 0.
        EXPECT_EQ(bitmap.bits[c.byte], c.mask) << c.number;
        EXPECT_EQ(bitmap_test(&bitmap, c.number), 1);
        bitmap_clear(&bitmap, c.number);
        EXPECT_EQ(bitmap_test(&bitmap, c.number), 0);
        EXPECT_EQ(bitmap.bits[c.byte], 0);
    }
    bitmap_release(&bitmap);
    EXPECT_EQ(bitmap.bits, nullptr);
}

// The two ends of the 16-bit count: zero is refused with a null pointer, and 65535 must succeed.
TEST(ConfBitmap, ZeroConferencesGetNoBlockAndTheMostGetAZeroedOne) {
    ConfBitmap bitmap;
    EXPECT_EQ(bitmap_alloc(&bitmap, 0), -1);
    EXPECT_EQ(bitmap.bits, nullptr);
    ASSERT_EQ(bitmap_alloc(&bitmap, 65535), 0);
    // 65535 / 8 rounded up is 8192. Adding 7 before the division must not be done in 16 bits,
    // where the sum would wrap to 6 and give no bytes.
    EXPECT_EQ(bitmap.bytes, 8192);
    for (uint16_t i = 0; i < bitmap.bytes; ++i)
        ASSERT_EQ(bitmap.bits[i], 0);
    bitmap_release(&bitmap);
}

// Starts from a record of zeros and sets just the three bytes the test reads, at offsets 0, 74 and
// 722. The flag counts as set for any non-zero value, while the net type must be exactly 5.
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
        // Read as DOS reads the name: cut to 8.3, a dot after the extension
        // naming no file, a dot without one an empty extension.
        {"C:\\KST\\FIDO.CFG.", "", ""},
        {"C:\\KST\\FIDO.", "C:\\KST\\FIDO.$", "C:\\KST\\FIDO.~"},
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

// The number is stored unsigned but printed as signed 16-bit, so 55536 shows as 55536 - 65536 =
// -10000. The field is five wide, and "-32768" and "-10000" widen it to six instead of being cut.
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
        // The X bytes lie directly behind the record. Should printing the 241-character name run
        // past the record's end, they would turn up in the captured line.
        struct {
            FidoConfRecord record;
            char poison[8];
        } image;
        memset(image.poison, 'X', sizeof image.poison);
        std::string bytes = fido_record_bytes({c.number, c.name});
        memcpy(image.record.bytes, bytes.data(), sizeof image.record.bytes);
        // The accessor keeps the unsigned value, 65535 for STRAY; only the printed line turns it
        // into -1.
        EXPECT_EQ(fido_record_number(&image.record), c.number);
        testing::internal::CaptureStdout();
        print_removal_line(&image.record, false);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
    }
}

// The caret form is the character with bit 0x40 flipped: 0x1B becomes "^[", 0x7F becomes "^?" and
// 0x01 becomes "^A". Printable characters such as "[2J" stay, but without the escape byte they no
// longer command the terminal.
TEST(RemovalLine, OnATerminalNamesShowTheirControlCharactersInCaretNotation) {
    struct {
        std::string name;
        std::string shown;
    } cases[] = {
        {"A\x1b[2JB\x7f", "A^[[2JB^?"},
        {std::string(241, '\x01'),
         [] {
             // The worst case: 241 control characters double to 482 shown ones, so the output must
             // not be bounded by the length of the name.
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

RunFailure critical_failure(uint16_t code, uint8_t critical) {
    return RunFailure{code, DOS_REFUSAL_NONE, FK_CRITICAL, critical, 0};
}

// Every cause the table knows: DOS's codes 1 to 88, the layer's conditions,
// each critical-error code and the one nobody saw. Each has a line of its
// own and its advice; only a short write and DOS's 39 are one cause, a full
// disk, worded alike on purpose.
TEST(FailureReport, EveryCauseHasWordsOfItsOwnAndItsAdvice) {
    struct Cause {
        RunFailure failure;
        std::string name;
    };
    std::vector<Cause> causes;
    for (uint16_t code = 1; code <= CAUSE_LAST_DOS_CODE; ++code)
        causes.push_back({failure_of(code), "DOS " + std::to_string(code)});
    causes.push_back({failure_of_condition(FK_SHORT_READ), "short read"});
    causes.push_back({failure_of_condition(FK_SHORT_WRITE), "short write"});
    causes.push_back({failure_of_condition(FK_NO_BUFFER), "no buffer"});
    for (unsigned critical = 0; critical <= CAUSE_LAST_CRITICAL; ++critical)
        causes.push_back(
            {critical_failure(static_cast<uint16_t>(41 + critical), static_cast<uint8_t>(critical)),
             "critical " + std::to_string(critical)});
    causes.push_back({critical_failure(41, CRITICAL_UNKNOWN), "critical unknown"});

    std::map<std::string, std::string> seen; // words -> cause
    report_advice_on(true);
    for (const Cause &c : causes) {
        SCOPED_TRACE(c.name);
        char room[REASON_ROOM];
        std::string words = reason_words(c.failure, room);
        EXPECT_EQ(words.find("DOS error"),
                  cause_reserved(c.failure.code) && c.failure.kind == FK_DOS ? 0u
                                                                             : std::string::npos);
        std::string advice = report_advice(c.failure);
        EXPECT_TRUE(advice == "; run again later" || advice == "; fix this first") << advice;
        auto [at, fresh] = seen.emplace(words, c.name);
        if (!fresh && !(at->second == "DOS 39" && c.name == "short write"))
            ADD_FAILURE() << "\"" << words << "\" words both " << at->second << " and " << c.name;
    }
    report_advice_on(false);
}

// The causes that share a number, and the advice that tells lasting causes
// from passing ones.
TEST(FailureReport, TheCauseNotTheNumberChoosesTheLineAndTheAdvice) {
    struct {
        RunFailure failure;
        const char *line;
    } cases[] = {
        {failure_of_condition(FK_NO_BUFFER), "no memory for a file buffer; fix this first"},
        {critical_failure(41, 0x00), "write protected (critical error); fix this first"},
        {critical_failure(41 + 0x02, 0x02), "drive not ready (critical error); fix this first"},
        {critical_failure(41 + 0x0C, 0x0C), "general failure (critical error); run again later"},
        {failure_of(53), "network path not found; fix this first"},
        {critical_failure(41, CRITICAL_UNKNOWN), "critical error; run again later"},
        {failure_of(DOSERR_WRITE_PROTECTED), "write protected; fix this first"},
        {failure_of(DOSERR_SHARING_VIOLATION), "sharing violation; run again later"},
        {failure_of(DOSERR_LOCK_VIOLATION), "lock violation; run again later"},
        {failure_of(FE_SHORT_WRITE), "disk full; fix this first"},
        {failure_of_condition(FK_SHORT_READ), "unexpected end of file; fix this first"},
        {failure_of(40), "DOS error 40 (reserved); fix this first"},
        {failure_of(200), "DOS error 200; fix this first"},
        {failure_of(65535), "DOS error 65535; fix this first"},
    };
    report_advice_on(true);
    for (const auto &c : cases) {
        char room[REASON_ROOM];
        EXPECT_EQ(std::string(reason_words(c.failure, room)) + report_advice(c.failure), c.line);
    }
    report_advice_on(false);
}

// The line words the failure taken where it was met: a clean-up call that
// failed after it, leaving another last error, changes neither its reason
// nor the platform's refusal; and the wording makes no file call, the
// read-only hint being the failure's own (no tmp.cfg is there to look at).
TEST(FailureReport, TheLineSaysTheFailureTakenNotTheLastError) {
    struct {
        RunFailure failure;
        std::string line;
    } cases[] = {
        {{DOSERR_ACCESS_DENIED, DOS_REFUSAL_SYMLINK, FK_DOS, 0, 0},
         "kstpack: cannot create tmp.cfg: access denied (a symbolic link)\n"},
        {{DOSERR_SHARING_VIOLATION, DOS_REFUSAL_NONE, FK_DOS, 0, 0},
         "kstpack: cannot create tmp.cfg: sharing violation\n"},
        {{DOSERR_ACCESS_DENIED, DOS_REFUSAL_NONE, FK_DOS, 0, 1},
         "kstpack: cannot create tmp.cfg: access denied (read-only: " + read_only_hint("tmp.cfg") +
             " makes it writable)\n"},
    };
    for (const auto &c : cases) {
        FileError = FileErrorState{};
        FileError.code = DOSERR_INVALID_HANDLE; // what the failed close left
        FileError.refusal = DOS_REFUSAL_HARD_LINKS;
        uint32_t calls = platform_calls(SVC_ANY);
        testing::internal::CaptureStderr();
        report_failure("create", "tmp.cfg", c.failure);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
        EXPECT_EQ(platform_calls(SVC_ANY), calls);
    }
    FileError = FileErrorState{};
}

} // namespace
