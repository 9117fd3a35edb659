#include <gtest/gtest.h>

#include "support/run_program.h"

TEST(ProgramRun, WritesTheProgressLines) {
    RunResult r = run_program(KSTPACK_BINARY, {});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "\nscanning conference configuration..."
                     "\npacking the fido configuration file..."
                     "\ndone.\n");
}
