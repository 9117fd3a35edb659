// SPDX-License-Identifier: MIT
// DOS paths on the Linux tree: separators, drive letters, the current
// directory, case-insensitive components, the 65-character limit, and find
// first's matching and record.
#include <cstring>
#include <dirent.h>

#include "dos_test_fixture.h"

namespace {

// The contents of the file the path opens, or "error N".
std::string contents_at(const char *path) {
    int16_t h = dos_open(path, 0x40);
    if (h < 0) {
        DosExtendedError e;
        dos_get_extended_error(&e);
        return "error " + std::to_string(e.code);
    }
    char buf[64];
    int32_t n = dos_read(h, buf, sizeof buf);
    dos_close(h);
    return std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

uint16_t read16(const uint8_t *at) {
    return static_cast<uint16_t>(at[0] | at[1] << 8);
}

} // namespace

TEST_F(DosTest, PathsFindTheirFilesWhateverTheCase) {
    tree.write("Host/Conf/cnames.add", "add");
    tree.write("Host/KESTRAN.DAT", "upper");
    tree.write("Host/Kestran.dat", "mixed");
    tree.write("Host/kestran.dat", "lower");
    tree.write("Host/README", "readme");
    tree.write("Host/LONGBASE.TXT", "cut");
    tree.write("Host/LONGBASEXX.TXT", "never seen: DOS cannot name it");
    tree.mkdir("other/sub");
    struct Case {
        std::string path;
        const char *contents;
    } cases[] = {
        {"HOST\\CONF\\CNAMES.ADD", "add"},
        {"host/conf\\Cnames.Add", "add"},
        {"T:\\HOST\\CONF\\CNAMES.ADD", "add"},
        {"t:/Host/Conf/cnames.add", "add"},
        {"T:HOST\\CONF\\CNAMES.ADD", "add"}, // the drive's current directory is its root
        {".\\HOST\\.\\CONF\\..\\CONF\\CNAMES.ADD", "add"},
        {"OTHER\\SUB\\..\\..\\HOST\\CONF\\CNAMES.ADD", "add"},
        {"\\HOST\\CONF\\CNAMES.ADD", "add"}, // on the current drive, T:
        // Names cut to 8.3 as DOS cuts them; a dot after a name without an
        // extension is an empty one, after an extension it names nothing.
        {"HOST\\CONF\\CNAMES.ADDRESS", "add"},
        {"HOST\\LONGBASEXX.TXT", "cut"},
        {"HOST.\\README", "readme"},
        {"HOST\\README..", "error 2"},
        // Several entries match: the exact spelling, else the first in byte order.
        {"HOST\\kestran.dat", "lower"},
        {"HOST\\Kestran.dat", "mixed"},
        {"HOST\\KESTRAN.DAT", "upper"},
        {"HOST\\kEsTrAn.DaT", "upper"},
        {"HOST\\README.", "readme"}, // an empty extension
        {"HOST\\CONF\\NONE", "error 2"},
        {"HOST\\NONE\\CNAMES.ADD", "error 3"},
        {"HOST\\KESTRAN.DAT\\X", "error 3"},      // a file is no directory
        {"HOST\\\\KESTRAN.DAT", "upper"},         // a doubled separator is one
        {"\\\\SERVER\\SHARE\\README", "error 1"}, // a network path: no redirector
        {"HOST\\", "error 3"},
        {"HOST\\KESTRAN.D?T", "error 2"},   // a wildcard an open meets
        {"T:\\..\\HOST\\README", "readme"}, // ".." at a drive's root stays there
        {"..\\..\\HOST\\README", "readme"},
        {"Q:\\HOST\\KESTRAN.DAT", "error 3"},
        {"", "error 3"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(contents_at(c.path.c_str()), c.contents) << c.path;
}

TEST_F(DosTest, ADriveStartsAtTheCurrentDirectoryWhenThatLiesInside) {
    tree.write("D/SUB/F.TXT", "inside");
    tree.write("D/F.TXT", "root");
    setenv("KSTPACK_DRIVE_T", tree.at("D").c_str(), 1);
    EXPECT_EQ(contents_at("T:F.TXT"), "root"); // the current directory lies elsewhere
    ASSERT_EQ(chdir(tree.at("D/SUB").c_str()), 0);
    EXPECT_EQ(contents_at("T:F.TXT"), "inside");
    EXPECT_EQ(contents_at("T:..\\F.TXT"), "root");
    EXPECT_EQ(contents_at("T:\\F.TXT"), "root");
}

TEST_F(DosTest, NewNamesAreUpperCaseInTheDirectoriesAsTheyAreSpelt) {
    tree.mkdir("Host");
    tree.write("Host/Old.Cfg", "old");
    int16_t h = dos_create("host\\tmp.cfg", 0);
    ASSERT_GE(h, 0);
    dos_close(h);
    EXPECT_TRUE(tree.exists("Host/TMP.CFG"));
    h = dos_create("HOST\\OLD.CFG", 0); // an existing file keeps its name
    ASSERT_GE(h, 0);
    dos_close(h);
    EXPECT_EQ(tree.read("Host/Old.Cfg"), "");
    EXPECT_FALSE(tree.exists("Host/OLD.CFG"));
    ASSERT_EQ(dos_rename("host\\tmp.cfg", "host\\fido.cfg"), 0);
    EXPECT_TRUE(tree.exists("Host/FIDO.CFG"));
}

TEST_F(DosTest, PathsHoldAtMostSixtyFiveCharacters) {
    std::string directory = "AAAAAAAA/AAAAAAAA/AAAAAAAA/AAAAAAAA/AAAAAAAA/AAAAAAAA";
    tree.mkdir(directory);
    for (char &c : directory)
        if (c == '/') c = '\\';
    std::string at_limit = directory + "\\AAAAAAA.TXT";
    std::string over = directory + "\\AAAAAAAA.TXT";
    ASSERT_EQ(at_limit.size(), 65u);
    int16_t h = dos_create(at_limit.c_str(), 0);
    ASSERT_GE(h, 0);
    dos_close(h);
    EXPECT_TRUE(tree.exists("AAAAAAAA/AAAAAAAA/AAAAAAAA/AAAAAAAA/AAAAAAAA/AAAAAAAA/AAAAAAA.TXT"));
    tree.write("AAAAAAAA/AAAAAAAA/AAAAAAAA/AAAAAAAA/AAAAAAAA/AAAAAAAA/AAAAAAAA.TXT", "x");
    uint16_t attributes;
    EXPECT_EQ(dos_create(over.c_str(), 0), -1);
    EXPECT_EQ(last_error().code, DOSERR_PATH_NOT_FOUND);
    EXPECT_EQ(dos_get_attributes(over.c_str(), &attributes), -1);
    EXPECT_EQ(dos_delete(over.c_str()), -1);
    EXPECT_EQ(dos_find_first(over.c_str(), 0), -1);
    EXPECT_EQ(last_error().code, DOSERR_PATH_NOT_FOUND);
    EXPECT_EQ(tree.read("AAAAAAAA/AAAAAAAA/AAAAAAAA/AAAAAAAA/AAAAAAAA/AAAAAAAA/AAAAAAAA.TXT"), "x");
}

TEST_F(DosTest, FindFirstMatchesAsDosDoes) {
    tree.write("kestran.dat", "12345");
    tree.write("README", "r");
    tree.write("long-file-name.txt", "l");
    tree.write("HIDDEN.SYS", "h");
    tree.write("Sub/X", "");
    ASSERT_EQ(dos_set_attributes("HIDDEN.SYS", DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM), 0);
    ASSERT_EQ(dos_set_attributes("README", DOS_ATTR_READONLY), 0);
    struct Case {
        const char *pattern;
        uint16_t mask;
        const char *found; // the name in the record, or "-" for none
    } cases[] = {
        {"KESTRAN.DAT", 0, "KESTRAN.DAT"},
        {"k*.d?t", 0, "KESTRAN.DAT"},
        {"?ESTRAN.*", 0, "KESTRAN.DAT"},
        {"*", 0, "README"}, // no extension: only names without one
        {"*.", 0, "README"},
        {"README", 0, "README"}, // read-only never hides an entry
        {"*.TXT", 0x17, "-"},    // not an 8.3 name
        {"HIDDEN.SYS", 0, "-"},
        {"HIDDEN.SYS", DOS_ATTR_HIDDEN, "-"}, // system too
        {"HIDDEN.SYS", 0x17, "HIDDEN.SYS"},
        {"SUB", 0, "-"},
        {"SUB", 0x17, "SUB"},
        {"*.*", 0, "README"},               // the first in byte order that the mask lets through
        {"KESTRAN.DATX", 0, "KESTRAN.DAT"}, // cut to 8.3 as DOS cuts it
        {"SUB\\*.*", 0, "X"},
    };
    uint8_t dta[DOS_FIND_RECORD_SIZE + 1];
    dos_set_dta(dta);
    for (const Case &c : cases) {
        memset(dta, 0xAA, sizeof dta);
        int16_t result = dos_find_first(c.pattern, c.mask);
        std::string found = result == 0 ? reinterpret_cast<char *>(dta + 30) : "-";
        EXPECT_EQ(found, c.found) << c.pattern << " mask " << c.mask;
        if (result != 0) {
            EXPECT_EQ(last_error().code, DOSERR_NO_MORE_FILES) << c.pattern;
        }
        EXPECT_EQ(dta[DOS_FIND_RECORD_SIZE], 0xAA) << "written past the record";
    }

    ASSERT_EQ(dos_find_first("kestran.dat", 0x17), 0);
    EXPECT_EQ(dta[21], 0);
    EXPECT_EQ(read16(dta + 26) | read16(dta + 28) << 16, 5);
    uint16_t time, date;
    int16_t h = dos_open("KESTRAN.DAT", 0);
    ASSERT_EQ(dos_get_file_time(h, &time, &date), 0);
    dos_close(h);
    EXPECT_EQ(read16(dta + 22), time);
    EXPECT_EQ(read16(dta + 24), date);
    ASSERT_EQ(dos_find_first("SUB", 0x10), 0);
    EXPECT_EQ(dta[21], DOS_ATTR_DIRECTORY);
    ASSERT_EQ(dos_find_first("README", 0), 0);
    EXPECT_EQ(dta[21], DOS_ATTR_READONLY);
}
