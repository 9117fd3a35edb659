// SPDX-License-Identifier: MIT
// Splitting PATH into elements and ending directories with a backslash.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hostcfg/host_config_locate.h"

// Checks that a PATH-style list is split at semicolons and that a directory gets its closing
// backslash only within its room. The helper copies the text into a writable array, passes that
// list on the first call and null afterwards with the same walk, and collects elements until null
// comes back. Texts must stay under 64 characters to fit the copy.
static std::vector<std::string> tokens_of(const char *text) {
    char list[64];
    strcpy(list, text);
    std::vector<std::string> out;
    PathWalk walk;
    for (char *t = cfg_path_token(list, &walk); t != nullptr; t = cfg_path_token(nullptr, &walk))
        out.push_back(t);
    return out;
}

TEST(CfgPathToken, DeliversEveryElementEmptyOnesIncluded) {
    using V = std::vector<std::string>;
    EXPECT_EQ(tokens_of("D:\\DOS;;D:\\HOST"), (V{"D:\\DOS", "", "D:\\HOST"}));
    EXPECT_EQ(tokens_of("C:\\A;"), (V{"C:\\A", ""}));
    EXPECT_EQ(tokens_of(";C:\\A"), (V{"", "C:\\A"}));
    EXPECT_EQ(tokens_of("C:\\ONLY"), (V{"C:\\ONLY"}));
    // N separators give N + 1 elements, so a lone semicolon yields two empty ones.
    EXPECT_EQ(tokens_of(";"), (V{"", ""}));
}

TEST(CfgPathToken, EachWalkKeepsItsOwnPlace) {
    char first[] = "A;B;C";
    PathWalk one;
    EXPECT_STREQ(cfg_path_token(first, &one), "A");
    char second[] = "X;Y";
    PathWalk two;
    EXPECT_STREQ(cfg_path_token(second, &two), "X");
    // The walks are interleaved: had the position been shared, starting the second list would have
    // lost B.
    EXPECT_STREQ(cfg_path_token(nullptr, &one), "B");
    EXPECT_STREQ(cfg_path_token(nullptr, &two), "Y");
    EXPECT_EQ(cfg_path_token(nullptr, &two), nullptr);
    // A finished walk keeps returning null.
    EXPECT_EQ(cfg_path_token(nullptr, &two), nullptr);
    EXPECT_STREQ(cfg_path_token(nullptr, &one), "C");
    EXPECT_EQ(cfg_path_token(nullptr, &one), nullptr);
    // A new list starts the walk again.
    char third[] = "Z";
    EXPECT_STREQ(cfg_path_token(third, &one), "Z");
    EXPECT_EQ(cfg_path_token(nullptr, &one), nullptr);
}

TEST(CfgAddBackslash, AppendsOnlyWhereMissingAndWhereItFits) {
    struct Case {
        const char *dir;
        // Room counts the terminator: ABC needs 3 + 1 + 1 = 5 bytes and fits, ABCD needs 6 and
        // stays unchanged.
        uint16_t room;
        const char *result;
    } cases[] = {
        {"D:\\DOS", 16, "D:\\DOS\\"}, {"D:\\", 16, "D:\\"}, {"", 16, ""},
        {"ABC", 5, "ABC\\"},          {"ABCD", 5, "ABCD"},  {"D:\\X\\", 6, "D:\\X\\"},
    };
    for (const Case &c : cases) {
        char dir[16];
        memset(dir, '#', sizeof dir);
        strcpy(dir, c.dir);
        cfg_add_backslash(dir, c.room);
        EXPECT_STREQ(dir, c.result) << c.dir << " room " << c.room;
        // With a room of 16 this loop checks nothing, as the room is the whole array.
        for (size_t i = c.room; i < sizeof dir; ++i)
            ASSERT_EQ(dir[i], '#');
    }
}
