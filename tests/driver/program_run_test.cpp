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
    EXPECT_NE(r.err.find("Exiting to DOS!"), std::string::npos) << r.err;
    EXPECT_EQ(tree.read("ENDKST"), "ABNORMAL EXIT\r\nUnable to open KESTRAN.DAT\r\n");
}
