// SPDX-License-Identifier: MIT
// Loading KESTRAN.DAT whole: the version check, the variants of the file's
// text, the fix-ups of the values read, and the file-date rule.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host_config_fixture.h"
#include "hostcfg/cfg_read.h"
#include "hostcfg/host_config.h"
#include "platform/dos_file.h"
#include "platform/seams.h"

using Lines = std::vector<std::string>;

// Since nearly every sample line carries its own number, an expected value shows which line filled
// the field, and a reader that slips by one line fails at once.
TEST_F(HostConfigFileTest, ACompleteFileFillsEveryKindOfField) {
    Lines lines = sample_lines();
    lines.push_back("-1"); // a 324th line is never read
    write_config(join_lines(lines));
    host_config_load(nullptr);

    const HostConfig &c = host_config;
    EXPECT_STREQ(host_config_path, "KESTRAN.DAT");
    // The load closes the file itself once the record is filled.
    EXPECT_EQ(host_config_file.handle, BUF_CLOSED);
    EXPECT_STREQ(c.version, "KESTRAN Version 15.0");
    EXPECT_STREQ(c.text_2, "L2");
    EXPECT_EQ(c.flag_4, 0);
    EXPECT_EQ(c.flag_5, 1);
    EXPECT_EQ(c.int_array[0], 6);
    EXPECT_EQ(c.int_array[17], 23);
    EXPECT_EQ(c.int_array[18], 164);
    EXPECT_EQ(c.int_array[19], 173);
    EXPECT_EQ(c.int_array[20], 177);
    EXPECT_EQ(c.int_array[21], 234);
    EXPECT_EQ(c.int_array[28], 241);
    EXPECT_EQ(c.int_array[30], 254);
    EXPECT_STREQ(c.text_179, "L179");
    EXPECT_STREQ(c.conf_file_path, "L31");
    EXPECT_STREQ(c.text_50, "L50");
    EXPECT_EQ(c.byte_51, 51);
    EXPECT_STREQ(c.comm_port, "COM3");
    EXPECT_EQ(c.long_53, 53);
    // The sample's 87 is none of the numbers that select 'Y' or 'A', so the choice falls to 'N'.
    EXPECT_EQ(c.choice_87, 'N');
    EXPECT_STREQ(c.text_96, "L96");
    EXPECT_STREQ(c.text_array[0], "L97");
    EXPECT_STREQ(c.text_array[9], "L106");
    EXPECT_EQ(c.highest_conference, 108);
    EXPECT_EQ(c.num_conferences, 109);
    EXPECT_EQ(c.byte_array[0], 121);
    EXPECT_EQ(c.byte_array[32], 153);
    EXPECT_EQ(c.long_155, 155);
    EXPECT_EQ(c.comm_irq, 158);
    EXPECT_EQ(c.comm_base_address, 0x2E8);
    EXPECT_EQ(c.cache_conferences, 1);
    EXPECT_EQ(c.byte_198, 198);
    EXPECT_EQ(c.flag_205, 1);
    EXPECT_EQ(c.flag_206, 0);
    EXPECT_EQ(c.fido_enabled, 1);
    EXPECT_STREQ(c.fido_config_path, "L246");
    // L247 does not end in .NDX, so the queue path is left as read.
    EXPECT_STREQ(c.fido_queue_path, "L247");
    // A byte field keeps the low eight bits: 265 becomes 9, and 321 further down becomes 65.
    EXPECT_EQ(c.byte_265, 265 & 0xFF);
    EXPECT_STREQ(c.text_294, "L"); // room 2
    EXPECT_STREQ(c.text_295, "L295");
    EXPECT_EQ(c.char_296, 'L');
    EXPECT_EQ(c.mask_310, 0);
    EXPECT_STREQ(c.text_312, "L312");
    EXPECT_STREQ(c.modem_answer, "L314");
    EXPECT_STREQ(c.modem_dial, "L316");
    EXPECT_EQ(c.int_317, 317);
    EXPECT_EQ(c.int_318, 318);
    EXPECT_EQ(c.int_320, 320);
    EXPECT_EQ(c.byte_321, 321 & 0xFF);
    EXPECT_EQ(c.flag_322, 0);
    EXPECT_EQ(c.flag_323, 1);
}

// One form of the whole file: bytes builds its text when the loop reaches it, and check looks at
// the record loaded from it.
struct Variant {
    const char *name;
    std::function<std::string()> bytes;
    std::function<void(const HostConfig &)> check;
};

// The repeating alphabet makes a cut visible: the character at offset 2047 is 't', because 2047 %
// 26 is 19.
static std::string long_line(size_t length) {
    std::string line;
    for (size_t i = 0; i < length; ++i)
        line += static_cast<char>('a' + i % 26);
    return line;
}

// The number counts from 1, as the field names do, and must lie within the sample's lines.
static std::string with_line(int number, const std::string &text) {
    Lines lines = sample_lines();
    lines[number - 1] = text;
    return join_lines(lines);
}

// All variants run in one test on the same global record, so each load must also clear what the
// one before left behind.
TEST_F(HostConfigFileTest, VariantsOfTheFileChangeOnlyTheFieldsTheyShould) {
    const Variant variants[] = {
        {"CR LF", [] { return join_lines(sample_lines()); },
         [](const HostConfig &c) {
             EXPECT_STREQ(c.conf_file_path, "L31");
             EXPECT_EQ(c.num_conferences, 109);
             EXPECT_EQ(c.flag_323, 1);
         }},
        {"bare CR", [] { return join_lines(sample_lines(), "\r"); },
         [](const HostConfig &c) {
             EXPECT_STREQ(c.conf_file_path, "L31");
             EXPECT_EQ(c.num_conferences, 109);
             EXPECT_STREQ(c.fido_config_path, "L246");
             EXPECT_EQ(c.flag_323, 1);
         }},
        {"Ctrl-Z after line 250",
         [] {
             Lines lines = sample_lines();
             // The tail is still written after the Ctrl-Z, so the checks prove that reading stops
             // at the mark and not merely at the end of the file.
             Lines head(lines.begin(), lines.begin() + 250), tail(lines.begin() + 250, lines.end());
             return join_lines(head) + "\x1A" + join_lines(tail);
         },
         [](const HostConfig &c) {
             EXPECT_STREQ(c.fido_config_path, "L246");
             EXPECT_STREQ(c.text_250, "L250");
             EXPECT_STREQ(c.text_251, "");
             EXPECT_EQ(c.int_array[29], 0);
             EXPECT_EQ(c.char_296, 0);
             EXPECT_STREQ(c.modem_answer, "ATA");
             EXPECT_STREQ(c.modem_dial, "ATDT");
             EXPECT_EQ(c.int_317, 1);
             EXPECT_EQ(c.int_318, 100);
             EXPECT_EQ(c.flag_323, 0);
         }},
        // Its first 2047 characters are line 2, the rest line 3, and every
        // later value comes one line late.
        {"3000-character line 2", [] { return with_line(2, long_line(3000)); },
         [](const HostConfig &c) {
             // The field keeps 15 characters of the 2047 in the first piece; the rest of that
             // piece is dropped and does not spill into text_3.
             EXPECT_EQ(std::string(c.text_2), long_line(15));
             EXPECT_EQ(std::string(c.text_3), long_line(3000).substr(2047, 13));
             EXPECT_STREQ(c.conf_file_path, "L30");
             EXPECT_EQ(c.num_conferences, 1); // line 108 now holds "L107"
             EXPECT_STREQ(c.fido_config_path, "-1");
             EXPECT_EQ(c.flag_323, 0);
         }},
        {"2047-character line 2", [] { return with_line(2, long_line(2047)); },
         [](const HostConfig &c) {
             EXPECT_EQ(std::string(c.text_2), long_line(15));
             // A line of exactly 2047 characters still takes its own line end with it, so no empty
             // line slips in and nothing shifts.
             EXPECT_STREQ(c.text_3, "L3");
             EXPECT_STREQ(c.conf_file_path, "L31");
         }},
        {"no line end after line 323",
         [] {
             std::string bytes = join_lines(sample_lines());
             // Only the final CR LF is cut off; the last value must count although the file ends
             // right behind it.
             return bytes.substr(0, bytes.size() - 2);
         },
         [](const HostConfig &c) {
             EXPECT_EQ(c.flag_322, 0);
             EXPECT_EQ(c.flag_323, 1);
         }},
        {"Version 15.0 configuration", [] { return with_line(1, "Version 15.0 configuration"); },
         [](const HostConfig &c) { EXPECT_STREQ(c.version, "Version 15.0 configuration"); }},
        {"15.01", [] { return with_line(1, "15.01"); },
         [](const HostConfig &c) { EXPECT_STREQ(c.version, "15.01"); }},
        // The mark ends at character 51; the rest of the line is dropped.
        {"mark at the end of the room",
         [] { return with_line(1, std::string(47, 'x') + "15.0" + "yyyy"); },
         [](const HostConfig &c) {
             // 47 characters and the four of the mark make 51, the most the version field holds
             // here.
             EXPECT_EQ(std::string(c.version), std::string(47, 'x') + "15.0");
             EXPECT_STREQ(c.text_2, "L2");
         }},
    };
    // The path is set again before each load, so that no variant starts from what an earlier load
    // left in it.
    for (const Variant &v : variants) {
        SCOPED_TRACE(v.name);
        write_config(v.bytes());
        host_config_path = "KESTRAN.DAT";
        host_config_load(nullptr);
        v.check(host_config);
    }
}

// The report the fatal exit leaves in the current directory.
static std::string report_of(const std::string &message) {
    // The report is compared whole, so text added before or after the message would fail the test
    // too.
    return "ABNORMAL EXIT\r\n" + message + "\r\n";
}

TEST_F(HostConfigFileTest, AFirstLineWithoutTheVersionMarkEndsTheProgram) {
    const struct {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"empty file", ""},
        {"14.5", with_line(1, "14.5")},
        {"15,0", with_line(1, "15,0")},
        {"mark after character 51", with_line(1, std::string(48, 'x') + "15.0")},
        {"mark on line 2", "KESTRAN\r\n15.0\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        write_config(c.bytes);
        // The load runs in a child process, so its exit leaves the test running; the empty pattern
        // accepts whatever the child prints.
        EXPECT_EXIT(host_config_load(nullptr), ::testing::ExitedWithCode(99), "");
        // The report is a file in the shared directory, so the parent can read what the child
        // wrote. Exact equality also shows that reports do not pile up from case to case.
        EXPECT_EQ(tree.read("ENDKST"), report_of("Wrong version of KESTRAN.DAT file"));
    }
}

// A failed read is no version line.
TEST_F(HostConfigFileTest, AFailedFirstReadEndsTheProgram) {
    // The file itself is valid, so only the injected read error can cause the exit. It is injected
    // inside the child and does not carry over to later calls in this process.
    write_config(join_lines(sample_lines()));
    EXPECT_EXIT(
        {
            platform_fail_call(SVC_READ, 1, DOSERR_READ_FAULT);
            host_config_load(nullptr);
        },
        ::testing::ExitedWithCode(99), "");
    EXPECT_EQ(tree.read("ENDKST"), report_of("Wrong version of KESTRAN.DAT file"));
}

// No file is written and SetUp has unset PATH, so the open fails; the message differs from that of
// a wrong version.
TEST_F(HostConfigFileTest, AFileFoundNowhereEndsTheProgram) {
    EXPECT_EXIT(host_config_load(nullptr), ::testing::ExitedWithCode(99), "");
    EXPECT_EQ(tree.read("ENDKST"), report_of("Unable to open KESTRAN.DAT"));
}

// A few replaced lines and the check of what the load makes of them; the other lines stay as in
// the sample.
struct FixUp {
    const char *name;
    std::vector<std::pair<int, std::string>> lines; // line number, text
    std::function<void(const HostConfig &)> check;
};

TEST_F(HostConfigFileTest, FixUpsApplyToTheValuesRead) {
    // 3 + 17 + 1 makes 21 characters, and FIDOQUE.DAT adds 11, giving the 32 that just fit the
    // queue path field.
    const std::string dir_21 = "D:\\" + std::string(17, 'W') + "\\"; // 21 characters
    const FixUp fix_ups[] = {
        {"conference count 0",
         {{108, "0"}},
         [](const HostConfig &c) {
             EXPECT_EQ(c.highest_conference, 0);
             EXPECT_EQ(c.num_conferences, 1);
         }},
        {"conference count 99",
         {{108, "99"}},
         [](const HostConfig &c) { EXPECT_EQ(c.num_conferences, 100); }},
        {"conference count wraps in 16 bits",
         {{108, "65535"}},
         [](const HostConfig &c) {
             EXPECT_EQ(c.highest_conference, 65535);
             // 65535 + 1 is 65536, whose low 16 bits are 0; the highest number itself is kept
             // unchanged.
             EXPECT_EQ(c.num_conferences, 0);
         }},
        {"COM2",
         {{52, "COM2"}, {158, "5"}, {159, "2E8"}},
         [](const HostConfig &c) {
             EXPECT_EQ(c.comm_irq, 3);
             EXPECT_EQ(c.comm_base_address, 0x2F8);
         }},
        {"COM1X",
         {{52, "COM1X"}},
         [](const HostConfig &c) {
             // The extra X does not matter: text that merely begins with COM1 gets the values of
             // COM1.
             EXPECT_EQ(c.comm_irq, 4);
             EXPECT_EQ(c.comm_base_address, 0x3F8);
         }},
        {"PORT",
         {{52, "PORT"}},
         [](const HostConfig &c) {
             EXPECT_EQ(c.comm_irq, 0);
             EXPECT_EQ(c.comm_base_address, 0);
         }},
        {"com1 in lower case",
         {{52, "com1"}, {158, "5"}, {159, "3f8"}},
         [](const HostConfig &c) {
             // The port name is matched with regard to case, so com1 keeps the values read;
             // hexadecimal digits may be in lower case.
             EXPECT_EQ(c.comm_irq, 5);
             EXPECT_EQ(c.comm_base_address, 0x3F8);
         }},
        {"queue path after a directory with its backslash",
         {{231, "D:\\WORK\\"}, {247, "D:\\FIDO\\QUEUE.NDX"}},
         [](const HostConfig &c) { EXPECT_STREQ(c.fido_queue_path, "D:\\WORK\\FIDOQUE.DAT"); }},
        {"queue path after a directory without one",
         {{231, "D:\\WORK"}, {247, "D:\\FIDO\\QUEUE.NDX"}},
         [](const HostConfig &c) { EXPECT_STREQ(c.fido_queue_path, "D:\\WORKFIDOQUE.DAT"); }},
        {"queue path in lower case",
         {{231, "D:\\WORK\\"}, {247, "D:\\FIDO\\QUEUE.ndx"}},
         [](const HostConfig &c) { EXPECT_STREQ(c.fido_queue_path, "D:\\FIDO\\QUEUE.ndx"); }},
        {"queue path that just fits",
         {{231, dir_21}, {247, "Q.NDX"}},
         [dir_21](const HostConfig &c) {
             EXPECT_EQ(std::string(c.fido_queue_path), dir_21 + "FIDOQUE.DAT");
         }},
        // One character more would not fit the field: the line stays as read.
        {"queue path that would not fit",
         {{231, dir_21 + "X"}, {247, "Q.NDX"}},
         [](const HostConfig &c) { EXPECT_STREQ(c.fido_queue_path, "Q.NDX"); }},
        {"leading dot",
         {{96, ".ABC"}},
         [](const HostConfig &c) { EXPECT_STREQ(c.text_96, "ABC"); }},
        {"leading dots",
         {{96, "..AB"}},
         [](const HostConfig &c) { EXPECT_STREQ(c.text_96, "AB"); }},
        // The line is cut to its room of 5 before the dots go.
        {"leading dots of a line longer than the room",
         {{96, "..ABC"}},
         [](const HostConfig &c) { EXPECT_STREQ(c.text_96, "AB"); }},
        {"only dots", {{96, "...."}}, [](const HostConfig &c) { EXPECT_STREQ(c.text_96, ""); }},
        {"choice -1", {{87, "-1"}}, [](const HostConfig &c) { EXPECT_EQ(c.choice_87, 'Y'); }},
        {"choice 65535", {{87, "65535"}}, [](const HostConfig &c) { EXPECT_EQ(c.choice_87, 'Y'); }},
        {"choice 1", {{87, "1"}}, [](const HostConfig &c) { EXPECT_EQ(c.choice_87, 'A'); }},
        {"choice 0", {{87, "0"}}, [](const HostConfig &c) { EXPECT_EQ(c.choice_87, 'N'); }},
        {"choice 2", {{87, "2"}}, [](const HostConfig &c) { EXPECT_EQ(c.choice_87, 'N'); }},
        {"byte 198 of 0", {{198, "0"}}, [](const HostConfig &c) { EXPECT_EQ(c.byte_198, 1); }},
        {"lines 317 and 318 of 0",
         {{317, "0"}, {318, "0"}},
         [](const HostConfig &c) {
             EXPECT_EQ(c.int_317, 1);
             EXPECT_EQ(c.int_318, 100);
         }},
        {"lines 317 and 318 of 5 and 7",
         {{317, "5"}, {318, "7"}},
         [](const HostConfig &c) {
             EXPECT_EQ(c.int_317, 5);
             EXPECT_EQ(c.int_318, 7);
         }},
        {"empty modem commands",
         {{314, ""}, {316, "   "}},
         [](const HostConfig &c) {
             EXPECT_STREQ(c.modem_answer, "ATA");
             // Trailing spaces are dropped on reading, so a line of blanks counts as empty and
             // gets the default too.
             EXPECT_STREQ(c.modem_dial, "ATDT");
         }},
        {"modem command kept",
         {{314, "ATS0=1"}},
         [](const HostConfig &c) { EXPECT_STREQ(c.modem_answer, "ATS0=1"); }},
        {"first character of line 296",
         {{296, "xyz"}},
         [](const HostConfig &c) { EXPECT_EQ(c.char_296, 'x'); }},
        {"empty line 296", {{296, ""}}, [](const HostConfig &c) { EXPECT_EQ(c.char_296, 0); }},
        {"day mask", {{310, "YNNNNNY"}}, [](const HostConfig &c) { EXPECT_EQ(c.mask_310, 65); }},
        // Line reader and typed readers on the record's own lines.
        {"trailing spaces dropped, text cut to its room, next line intact",
         {{66, "Hello   "}, {294, "Hello"}},
         [](const HostConfig &c) {
             EXPECT_STREQ(c.text_66, "Hello");
             EXPECT_STREQ(c.text_294, "H");
             EXPECT_STREQ(c.text_295, "L295");
         }},
        {"blank and indented texts",
         {{2, "     "}, {3, "  ab"}},
         [](const HostConfig &c) {
             EXPECT_STREQ(c.text_2, "");
             // Only trailing spaces are dropped; leading ones belong to the text.
             EXPECT_STREQ(c.text_3, "  ab");
         }},
        {"numbers",
         {{51, " 42"}, {91, "-7"}, {109, "12abc"}, {120, "abc"}, {53, "1234567890123"}},
         [](const HostConfig &c) {
             // A number may follow a blank, ends at the first character that is not a digit, and
             // is 0 when there is none.
             EXPECT_EQ(c.byte_51, 42);
             EXPECT_EQ(c.int_91, -7);
             EXPECT_EQ(c.int_109, 12);
             EXPECT_EQ(c.int_120, 0);
             // Of the thirteen digits only the first nine count.
             EXPECT_EQ(c.long_53, 123456789);
         }},
        {"low bits kept",
         {{51, "300"}, {91, "70000"}, {155, "-100000"}},
         [](const HostConfig &c) {
             EXPECT_EQ(c.byte_51, 300 & 0xFF);
             // Each field keeps the bits it has room for: 300 becomes 44 in a byte and 70000
             // becomes 4464 in 16 bits, while the long holds -100000 whole.
             EXPECT_EQ(c.int_91, 70000 - 65536);
             EXPECT_EQ(c.long_155, -100000);
         }},
        {"flags",
         {{4, "-1"}, {5, "1"}, {54, "65535"}, {57, "Y"}, {59, ""}},
         [](const HostConfig &c) {
             // A flag is set by -1, or by 65535, which has the same 16 bits; 1, a letter and an
             // empty line all leave it clear.
             EXPECT_EQ(c.flag_4, 1);
             EXPECT_EQ(c.flag_5, 0);
             EXPECT_EQ(c.flag_54, 1);
             EXPECT_EQ(c.flag_57, 0);
             EXPECT_EQ(c.flag_59, 0);
         }},
    };
    for (const FixUp &f : fix_ups) {
        SCOPED_TRACE(f.name);
        // Every case starts from a fresh sample, so replaced lines never add up across cases.
        Lines lines = sample_lines();
        for (const auto &[number, text] : f.lines)
            lines[number - 1] = text;
        write_config(join_lines(lines));
        host_config_path = "KESTRAN.DAT";
        host_config_load(nullptr);
        f.check(host_config);
    }
}

// The limit includes the 10th itself. The case of May 2024 has a smaller month and day than the
// limit but a later year, so comparing the parts separately would go wrong.
TEST_F(HostConfigFileTest, AFileWrittenBy10November1994SetsFlag205) {
    const struct {
        int year, month, day;
        uint8_t flag_205;
    } cases[] = {
        {1994, 11, 10, 1},
        {1990, 1, 1, 1},
        {1994, 11, 11, 0},
        {2024, 5, 1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" +
                     std::to_string(c.day));
        write_config(with_line(205, "0"));
        set_file_day(tree.at("KESTRAN.DAT"), c.year, c.month, c.day);
        host_config_path = "KESTRAN.DAT";
        host_config_load(nullptr);
        EXPECT_EQ(host_config.flag_205, c.flag_205);
        EXPECT_EQ(host_config.flag_206, 0); // only line 205 is touched
    }
}
