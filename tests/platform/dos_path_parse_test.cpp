// SPDX-License-Identifier: MIT
// The portable DOS path parser: what DOS makes of a path string, and what
// it refuses.
#include <gtest/gtest.h>

#include <string>

#include "platform/dos_path_parse.h"

namespace {

// The parsed path as DOS spells it ("C:\\KST\\FIDO.CFG", "..\\X", upper case,
// '\\' between names; a path of no names gives its drive and root), or
// "error N".
std::string parsed(const char *path, uint8_t flags = DOS_PARSE_PLAIN) {
    DosPath p;
    uint16_t error = dos_path_parse(path, flags, &p);
    if (error) return "error " + std::to_string(error);
    std::string out;
    if (p.drive) out += std::string(1, p.drive) + ":";
    if (p.rooted) out += "\\";
    for (int i = 0; i < p.climbs; ++i)
        out += i > 0 ? "\\.." : "..";
    for (int i = 0; i < p.count; ++i) {
        if (i > 0 || p.climbs > 0) out += "\\";
        for (const char *c = p.names[i]; *c; ++c)
            out += static_cast<char>(toupper(static_cast<unsigned char>(*c)));
    }
    return out;
}

TEST(DosPathParse, TakesPathsApartAsDosDoes) {
    struct Case {
        const char *path;
        const char *canonical;
    } cases[] = {
        {"C:\\KST\\FIDO.CFG", "C:\\KST\\FIDO.CFG"},
        {"c:/kst/fido.cfg", "C:\\KST\\FIDO.CFG"},
        {"C:/KST\\FIDO.CFG", "C:\\KST\\FIDO.CFG"},
        {"C:FIDO.CFG", "C:FIDO.CFG"}, // drive-relative
        {"\\KST\\FIDO.CFG", "\\KST\\FIDO.CFG"},
        {"FIDO.CFG", "FIDO.CFG"},
        // As MS-DOS 4.00 reads them (the error probe's rows): a dot after a
        // name without an extension is an empty one; a doubled separator is
        // one; a drive's root is a path of its own.
        {"C:\\KST.\\README.", "C:\\KST\\README"},
        {"C:\\KST\\\\FIDO.CFG", "C:\\KST\\FIDO.CFG"},
        {"C:\\\\KST\\FIDO.CFG", "C:\\KST\\FIDO.CFG"},
        {"C:\\", "C:\\"},
        {"\\", "\\"},
        // 8.3: the base cut to 8, the extension to 3.
        {"FIDOCFGXY.CFG", "FIDOCFGX.CFG"},
        {"CNAMESXYZ.@@@", "CNAMESXY.@@@"},
        {"CNAMES.@@@@", "CNAMES.@@@"},
        {"C:\\LONGDIRECTORY\\X", "C:\\LONGDIRE\\X"},
        // "." and ".."; at a root ".." stays at the root.
        {"C:\\KST\\.\\SUB\\..\\FIDO.CFG", "C:\\KST\\FIDO.CFG"},
        {"C:\\..\\..\\X", "C:\\X"},
        {"\\..\\X", "\\X"},
        {"C:..\\..\\X", "C:..\\..\\X"}, // how far it climbs depends on the start
        {"..\\A\\..\\..\\X", "..\\..\\X"},
        {"A\\..", ""},
        {"C:\\KST\\..", "C:\\"},
        // Characters DOS accepts in names.
        {"C:\\KST\\A$#&!~-_.{}'", "C:\\KST\\A$#&!~-_.{}'"},
        {"C:\\KST\\\x82T\xc9.TXT", "C:\\KST\\\x82T\xc9.TXT"},
        // Refused as MS-DOS 4.00 refuses an open: a network path (no
        // redirector: invalid function), a dot after the extension or a
        // second dot in the last name (file not found).
        {"\\\\SERVER\\SHARE\\FIDO.CFG", "error 1"},
        {"//SERVER/SHARE/FIDO.CFG", "error 1"},
        {"C:\\KST\\KSTPACK.$$$.", "error 2"},
        {"C:\\KST\\README..", "error 2"},
        {"A.B.C", "error 2"},
        {"C:\\A.B.C\\X", "error 3"}, // in a directory's name: path not found
        // Refused: path not found.
        {"", "error 3"},
        {"C:", "error 3"},
        {"C:\\KST\\", "error 3"},
        {".@@@", "error 3"}, // an empty base name
        {"C:\\KST\\.ADD", "error 3"},
        {"...", "error 3"},
        {"CNAMES\n.@@@", "error 3"},
        {"A B", "error 3"},
        {"FIDO?.CFG", "error 3"}, // but for an open or create (below)
        {"C:\\K*\\FIDO.CFG", "error 3"},
        {"1:\\X", "error 3"},
        {"C:\\KST\\A:B", "error 3"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parsed(c.path), c.canonical) << c.path;
    for (const char *bad :
         {"A\"B", "A[B", "A]B", "A|B", "A<B", "A>B", "A+B", "A=B", "A;B", "A,B", "A\tB"})
        EXPECT_EQ(parsed(bad), "error 3") << bad;
}

TEST(DosPathParse, PatternsMayHaveWildcardsInTheirLastNameOnly) {
    EXPECT_EQ(parsed("C:\\KST\\*.*", DOS_PARSE_PATTERN), "C:\\KST\\*.*");
    EXPECT_EQ(parsed("FIDOCFGX?.CF?", DOS_PARSE_PATTERN), "FIDOCFGX.CF?");
    EXPECT_EQ(parsed("C:\\K?T\\*.*", DOS_PARSE_PATTERN), "error 3");
    // An open or create answers a wildcard in the last name with file not
    // found, a delete or an attribute call with path not found.
    EXPECT_EQ(parsed("C:\\KST\\FIDO.C?G", DOS_PARSE_OPEN), "error 2");
    EXPECT_EQ(parsed("C:\\K?T\\FIDO.CFG", DOS_PARSE_OPEN), "error 3");
}

TEST(DosPathParse, LongPathsAndDeepPaths) {
    std::string at_limit = "C:\\" + std::string(62, 'A'); // 65 characters
    std::string deep = "A";
    for (int i = 1; i < DOS_PATH_DEPTH; ++i)
        deep += "\\A";
    EXPECT_EQ(parsed(at_limit.c_str()), "C:\\AAAAAAAA");
    EXPECT_EQ(parsed((at_limit + "A").c_str()), "error 3");
    EXPECT_EQ(parsed(deep.c_str()), deep);
}

TEST(DosPathParse, SplitsAndComparesNamesAsDosDoes) {
    struct Split {
        const char *path;
        size_t directory;
    } splits[] = {
        {"C:\\KST\\FIDO.CFG", 7}, {"C:/KST/FIDO.CFG", 7}, {"C:FIDO.CFG", 2},
        {"FIDO.CFG", 0},          {"\\FIDO.CFG", 1},      {"KST/SUB\\F", 8},
    };
    for (const Split &s : splits)
        EXPECT_EQ(dos_path_directory_length(s.path), s.directory) << s.path;
    struct Drive {
        const char *path;
        char drive;
    } drives[] = {{"C:\\KST", 'C'}, {"d:x", 'D'}, {"C:", 'C'}, {"1:X", 0},
                  {"C", 0},         {"", 0},      {"\\C:", 0}};
    for (const Drive &d : drives)
        EXPECT_EQ(dos_path_drive(d.path), d.drive) << d.path;
    EXPECT_TRUE(dos_name_same("kstpack.$$$", "KSTPACK.$$$"));
    EXPECT_FALSE(dos_name_same("KSTPACK.$$", "KSTPACK.$$$"));
}

} // namespace
