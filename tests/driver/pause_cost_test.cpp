// SPDX-License-Identifier: MIT
// The fatal exit's tone and three-second pause sleep on Linux: the child's
// processor time, as the kernel counts it, stays far below the pause, which
// a calibrated busy loop spent whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include "support/run_program.h"
#include "support/temp_tree.h"

extern char **environ;

namespace {

TEST(PauseCost, AFatalExitsPauseTakesNextToNoProcessorTime) {
    TempTree dir; // no KESTRAN.DAT here, beside the program or on PATH
    // The real clock, so that the pause is the program's own, not the
    // stepping tick of the other runs.
    std::vector<std::string> environment =
        child_environment({{"PATH", dir.path()}}, {"KSTPACK_TICKS"});
    std::vector<std::string> args = {KSTPACK_BINARY, "-C", dir.path()};
    std::vector<char *> argv = c_string_array(args), envp = c_string_array(environment);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, KSTPACK_BINARY, &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    ASSERT_EQ(wait4(child, &status, 0, &usage), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 99);
    double seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    // 3.3 s of tone and pause; a start-up, a search and a report are a few
    // milliseconds.
    EXPECT_LT(seconds, 0.3) << "processor seconds spent by a fatal exit";
}

} // namespace
