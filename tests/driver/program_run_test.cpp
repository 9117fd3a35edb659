// SPDX-License-Identifier: MIT
// The run without a host: the fatal exit seen from outside the program.
#include <gtest/gtest.h>

#include "support/run_program.h"
#include "support/temp_tree.h"

TEST(ProgramRun, NoKestranDatAnywhereEndsThroughTheFatalExit) {
    TempTree tree;
    RunOptions options;
    options.cwd = tree.path();
    options.env["PATH"] = tree.at("empty-path");
    options.unset = {"KSTPACK_DRIVE_C", "KSTPACK_FAIL"};
    RunResult r = run_program(KSTPACK_BINARY, {}, options);
    EXPECT_EQ(r.status, 99);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Unable to open KESTRAN.DAT"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Exiting to DOS!"), std::string::npos) << r.err;
    EXPECT_EQ(tree.read("ENDKST"), "ABNORMAL EXIT\r\nUnable to open KESTRAN.DAT\r\n");
}

#ifndef _WIN32 // Linux's names; Windows' are Windows paths already
// The places searched are named as Linux names them, the current directory
// included, and -C is suggested only when it was not given.
TEST(ProgramRun, KestranDatNotFoundNamesThePlacesAsLinuxDoes) {
    TempTree tree;
    tree.mkdir("bin one");
    tree.mkdir("bin2");
    std::string program_dir = KSTPACK_BINARY;
    program_dir.erase(program_dir.rfind('/'));
    for (bool directory : {false, true}) {
        RunOptions options;
        options.cwd = directory ? "/" : tree.path();
        options.env["PATH"] = tree.at("bin one") + ":" + tree.at("bin2");
        options.unset = {"KSTPACK_DRIVE_C", "KSTPACK_FAIL"};
        std::vector<std::string> args;
        if (directory) args = {"-C", tree.path()};
        RunResult r = run_program(KSTPACK_BINARY, args, options);
        EXPECT_EQ(r.status, 99);
        std::string line = r.err.substr(0, r.err.find('\n'));
        EXPECT_EQ(line,
                  "kstpack: KESTRAN.DAT was not found: looked in the current directory (" +
                      tree.path() + "), then beside the program in " + program_dir +
                      ", then in each directory on PATH (" + tree.at("bin one") + ":" +
                      tree.at("bin2") + "); " +
                      (directory ? "give -C the host's directory, the one that holds KESTRAN.DAT"
                                 : "run the program in the host's directory or give it with -C"));
    }
}
#endif
