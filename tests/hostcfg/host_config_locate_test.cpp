// SPDX-License-Identifier: MIT
// The search for KESTRAN.DAT: current directory, the program's directory,
// then PATH, with real directories and paths in the form the program sees.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host_config_fixture.h"
#include "hostcfg/host_config.h"
#include "hostcfg/host_config_locate.h"
#include "platform/dos_file.h"
#include "support/host_calls.h"

// A KESTRAN.DAT whose line 2 tells which copy was read.
static std::string config_named(const std::string &which) {
    std::vector<std::string> lines = sample_lines();
    // Index 1 is the file's second line, the one a load puts in host_config.text_2, so each test
    // can read the label back from there.
    lines[1] = which;
    return join_lines(lines);
}

// The four directories start out empty. Each test puts copies only where it needs them, so
// whichever copy is found shows how far the search went.
class HostConfigLocateTest : public HostConfigFileTest {
  protected:
    void SetUp() override {
        HostConfigFileTest::SetUp();
        for (const char *dir : {"prog", "p1", "p2", "p3"})
            tree.mkdir(dir);
        // KSTPACK.EXE is never created in these tests. Its path is passed only for the directory
        // part, where the second step of the search looks.
        program = dos_form(tree.at("prog/KSTPACK.EXE"));
        three_dirs = tree.at("p1") + PATH_LIST_SEPARATOR + tree.at("p2") + PATH_LIST_SEPARATOR +
                     tree.at("p3");
    }
    std::string program;
    std::string three_dirs; // the host's form; the program sees \...\p1;\...\p2;\...\p3
};

TEST_F(HostConfigLocateTest, TheCurrentDirectoryComesFirst) {
    write_config(config_named("CWD"));
    tree.write("prog/KESTRAN.DAT", config_named("PROG"));
    tree.write("p3/KESTRAN.DAT", config_named("P3"));
    set_path(three_dirs.c_str());
    host_config_load(program.c_str());
    // A copy in the current directory leaves the bare name in place, with no directory put in
    // front.
    EXPECT_STREQ(host_config_path, "KESTRAN.DAT");
    EXPECT_STREQ(host_config.text_2, "CWD");
}

TEST_F(HostConfigLocateTest, ThenTheProgramsOwnDirectory) {
    tree.write("prog/KESTRAN.DAT", config_named("PROG"));
    tree.write("p3/KESTRAN.DAT", config_named("P3"));
    set_path(three_dirs.c_str());
    host_config_load(program.c_str());
    EXPECT_EQ(std::string(host_config_path), dos_form(tree.at("prog/KESTRAN.DAT")));
    // This compares addresses, not text: after a find, host_config_path must point at
    // host_config_found_path itself.
    EXPECT_EQ(host_config_path, host_config_found_path);
    EXPECT_STREQ(host_config.text_2, "PROG");
}

TEST_F(HostConfigLocateTest, ThenEachPathDirectoryInOrder) {
    const struct {
        const char *name;
        std::string path; // Linux form
    } cases[] = {
        {"no trailing separator", three_dirs},
        {"trailing separator", three_dirs + DIR_SEPARATOR},
        {"empty elements", tree.at("p1") + PATH_LIST_SEPARATOR + PATH_LIST_SEPARATOR +
                               tree.at("p2") + PATH_LIST_SEPARATOR + tree.at("p3") +
                               PATH_LIST_SEPARATOR},
    };
    // The only copy is in the last PATH directory, so the search has to get past p1, p2 and any
    // empty element to reach it.
    tree.write("p3/KESTRAN.DAT", config_named("P3"));
    // Hidden, system and read-only copies are found as well.
    const std::string dos_copy = dos_form(tree.at("p3/KESTRAN.DAT"));
    ASSERT_EQ(
        dos_set_attributes(dos_copy.c_str(), DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_READONLY),
        0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case left the found path here. Without the reset, the next load could
        // succeed without searching PATH again.
        host_config_path = "KESTRAN.DAT";
        set_path(c.path.c_str());
        host_config_load(program.c_str()); // nothing beside the program
        EXPECT_EQ(std::string(host_config_path), dos_form(tree.at("p3/KESTRAN.DAT")));
        EXPECT_STREQ(host_config.text_2, "P3");
    }
}

TEST_F(HostConfigLocateTest, AProgramPathWithADriveButNoDirectory) {
    tree.mkdir("d/UTIL");
    // Drive D stands for the tree's d directory, so D:\UTIL is d/UTIL.
    set_variable("KSTPACK_DRIVE_D", tree.at("d"));
    const struct {
        const char *program;
        const char *found;
    } cases[] = {
        {"D:\\UTIL\\PACK.EXE", "D:\\UTIL\\KESTRAN.DAT"},
        {"D:PACK.EXE", "D:KESTRAN.DAT"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.program);
        tree.write("d/UTIL/KESTRAN.DAT", config_named("UTIL"));
        tree.write("d/KESTRAN.DAT", config_named("ROOT"));
        host_config_path = "KESTRAN.DAT";
        host_config_load(c.program);
        EXPECT_STREQ(host_config_path, c.found);
    }
}

TEST_F(HostConfigLocateTest, PathsThatWouldNotFitTheirRoomAreSkipped) {
    // A directory whose KESTRAN.DAT path is one character over 65.
    std::string dos_root = dos_form(tree.path());
    ASSERT_LT(dos_root.size() + 2, 54u);
    // The 12 is the length of "/KESTRAN.DAT"; the 5 covers "deep" and "y". With a root of 30
    // characters there are 18 x's, so deep has 23 and the whole path is 30 + 1 + 23 + 12 = 66.
    std::string deep = "deep" + std::string(65 - 12 - dos_root.size() - 5, 'x') + "y";
    ASSERT_EQ(dos_form(tree.at(deep + "/KESTRAN.DAT")).size(), 66u);
    tree.write(deep + "/KESTRAN.DAT", config_named("DEEP"));
    tree.write("p3/KESTRAN.DAT", config_named("P3"));
    // The same directory is offered twice, as the program's own and as the first PATH element.
    // Both must be passed over before p3 is found.
    std::string deep_program = dos_form(tree.at(deep + "/KSTPACK.EXE"));
    std::string path = tree.at(deep) + PATH_LIST_SEPARATOR + tree.at("p3");
    set_path(path.c_str());
    host_config_load(deep_program.c_str());
    EXPECT_EQ(std::string(host_config_path), dos_form(tree.at("p3/KESTRAN.DAT")));
    EXPECT_STREQ(host_config.text_2, "P3");
}

TEST_F(HostConfigLocateTest, FoundNowhereTheBareNameIsOpenedAndFails) {
    set_path(three_dirs.c_str());
    // The path is checked after a separate locate call because EXPECT_EXIT runs the load in a
    // child process, whose variables are not seen here. The ENDKST file it writes is on disk, so
    // it can be read afterwards.
    host_config_locate(program.c_str());
    EXPECT_STREQ(host_config_path, "KESTRAN.DAT");
    EXPECT_EXIT(host_config_load(program.c_str()), ::testing::ExitedWithCode(99), "");
    EXPECT_EQ(tree.read("ENDKST"), "ABNORMAL EXIT\r\nUnable to open KESTRAN.DAT\r\n");
}

TEST_F(HostConfigLocateTest, SearchPathReportsWhatItFound) {
    // The buffer is both input and output: a find overwrites the name with the full path, while a
    // failed search leaves it alone, so the calls below can share it.
    char name[HOST_CONFIG_PATH_ROOM] = "KESTRAN.DAT";
    set_path(nullptr);
    EXPECT_EQ(cfg_search_path(name), -1);
    set_path("");
    EXPECT_EQ(cfg_search_path(name), -1);
    set_path(three_dirs.c_str());
    EXPECT_EQ(cfg_search_path(name), -1);
    EXPECT_STREQ(name, "KESTRAN.DAT");

    tree.write("p2/KESTRAN.DAT", config_named("P2"));
    EXPECT_EQ(cfg_search_path(name), 0);
    EXPECT_EQ(std::string(name), dos_form(tree.at("p2/KESTRAN.DAT")));
    // A name that exists as given is kept as given.
    EXPECT_EQ(cfg_search_path(name), 0);
    EXPECT_EQ(std::string(name), dos_form(tree.at("p2/KESTRAN.DAT")));
}

// PATH is copied into a room of 511 characters. An element the cut goes
// through is dropped rather than searched under its cut name.
TEST_F(HostConfigLocateTest, APathCutByItsRoomDropsTheCutElement) {
    tree.write("pp/KESTRAN.DAT", config_named("PP"));
    const std::string pp = tree.at("pp");
    std::string padding = "/none";
    // Pads until padding, separator and pp fill the room exactly: if pp has 30 characters, padding
    // grows to 480, and 480 + 1 + 30 = 511.
    while (padding.size() + 1 + pp.size() < 511)
        padding += "x";
    ASSERT_EQ(padding.size() + 1 + pp.size(), 511u);
    // In the first case the cut removes just "qqq" and leaves pp, a real directory with a copy in
    // it, so only dropping the element gives -1. In the second the cut falls on the separator
    // after pp, which is therefore whole and is searched.
    const struct {
        const char *name;
        std::string path;
        int16_t result;
    } cases[] = {
        {"cut inside the element", padding + PATH_LIST_SEPARATOR + pp + "qqq", -1},
        {"cut at a separator", padding + PATH_LIST_SEPARATOR + pp + PATH_LIST_SEPARATOR + "/more",
         0},
        {"one element cut", "/" + std::string(600, 'z'), -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        set_path(c.path.c_str());
        // Each case needs a fresh bare name, since a find replaces it.
        char name[HOST_CONFIG_PATH_ROOM] = "KESTRAN.DAT";
        EXPECT_EQ(cfg_search_path(name), c.result);
        if (c.result == 0) {
            EXPECT_EQ(std::string(name), dos_form(pp + "/KESTRAN.DAT"));
        }
    }
}
