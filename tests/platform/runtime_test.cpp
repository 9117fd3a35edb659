// SPDX-License-Identifier: MIT
// The runtime: exit handlers and exit, PATH and the program path in DOS form.
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/linux/host.h"
#include "platform/runtime.h"
#include "platform/seams.h"
#include "support/temp_tree.h"

namespace {

std::string order;
int hook_status = -1;

template <char Mark>
void record_mark() {
    order += Mark;
}

class Runtime : public ::testing::Test {
  protected:
    void SetUp() override {
        platform_reset_exit_handlers();
        order.clear();
        hook_status = -1;
        saved_path_ = getenv("PATH") ? getenv("PATH") : "";
    }
    void TearDown() override {
        platform_reset_exit_handlers();
        setenv("PATH", saved_path_.c_str(), 1);
    }
    // rt_exit, caught; true once it was reached.
    bool exit_through_hook(int status) {
        hook_status =
            platform_catch_exit([](void *s) { rt_exit(*static_cast<int *>(s)); }, &status);
        return hook_status != -1;
    }
    std::string saved_path_;
};

TEST_F(Runtime, HandlersRunLastRegisteredFirstThenTheTableIsEmpty) {
    ASSERT_EQ(rt_atexit(record_mark<'a'>), 0);
    ASSERT_EQ(rt_atexit(record_mark<'b'>), 0);
    ASSERT_EQ(rt_atexit(record_mark<'c'>), 0);
    ASSERT_TRUE(exit_through_hook(99));
    EXPECT_EQ(order, "cba");
    EXPECT_EQ(hook_status, 99);
    hook_status = -1;
    ASSERT_TRUE(exit_through_hook(0));
    EXPECT_EQ(order, "cba"); // nothing ran a second time
}

TEST_F(Runtime, TableHoldsThirtyTwoHandlers) {
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(rt_atexit(record_mark<'x'>), 0) << i;
    EXPECT_EQ(rt_atexit(record_mark<'y'>), -1);
    ASSERT_TRUE(exit_through_hook(1));
    EXPECT_EQ(order, std::string(32, 'x'));
    EXPECT_EQ(rt_atexit(nullptr), -1); // a null handler would crash the exit
}

void say_first() {
    rt_eprintf("first\n");
}
void say_second() {
    rt_eprintf("second\n");
}
void exit_with_two_handlers() {
    rt_atexit(say_first);
    rt_atexit(say_second);
    rt_exit(300);
}

TEST_F(Runtime, RealExitRunsHandlersAndKeepsTheLowByteOfTheStatus) {
    EXPECT_EXIT(exit_with_two_handlers(), testing::ExitedWithCode(44), "^second\nfirst\n$");
}

TEST_F(Runtime, PathComesInDosForm) {
    setenv("PATH", "/usr/local/bin:/bin:tools/x", 1);
    const char *path = rt_getenv("PATH");
    ASSERT_NE(path, nullptr);
    EXPECT_STREQ(path, "\\usr\\local\\bin;\\bin;tools\\x");
    EXPECT_EQ(rt_getenv("PATH"), path); // the same value while PATH is unchanged
    setenv("PATH", "/opt", 1);
    EXPECT_STREQ(rt_getenv("PATH"), "\\opt");
    unsetenv("PATH");
    EXPECT_EQ(rt_getenv("PATH"), nullptr);
}

// A directory on a mapped drive is named as DOS names it, on that drive, so
// that a PATH search from the current drive finds it there.
TEST_F(Runtime, PathsOnAMappedDriveComeAsThatDrivesPaths) {
    TempTree tree;
    tree.mkdir("C/KST");
    setenv("KSTPACK_DRIVE_C", tree.at("C").c_str(), 1);
    setenv("KSTPACK_DRIVE_K", tree.at("C/KST/").c_str(), 1);
    setenv("PATH", (tree.at("C/KST/..") + ":/bin:" + tree.at("C/KST") + ":" + tree.at("C")).c_str(),
           1);
    EXPECT_STREQ(rt_getenv("PATH"), "C:\\;\\bin;K:\\;C:\\");
    unsetenv("KSTPACK_DRIVE_K");
    setenv("PATH", tree.at("C/KST/NEW").c_str(), 1); // not there yet
    EXPECT_STREQ(rt_getenv("PATH"), "C:\\KST\\NEW");
    unsetenv("KSTPACK_DRIVE_C");
    unsetenv("PATH");
}

TEST_F(Runtime, OtherVariablesComeAsTheyAre) {
    setenv("KSTPACK_TEST_VALUE", "a/b:c", 1);
    EXPECT_STREQ(rt_getenv("KSTPACK_TEST_VALUE"), "a/b:c");
    unsetenv("KSTPACK_TEST_VALUE");
    EXPECT_EQ(rt_getenv("KSTPACK_TEST_VALUE"), nullptr);
}

TEST_F(Runtime, ProgramPathComesInDosForm) {
    char relative[] = "build/sub/kstpack";
    char *argv[] = {relative, nullptr};
    linux_startup(1, argv);
    EXPECT_STREQ(argv[0], "build\\sub\\kstpack");

    // Found through PATH, argv[0] names no directory; DOS would give the
    // full path, and so does the executable's own path.
    char bare[] = "kstpack";
    argv[0] = bare;
    linux_startup(1, argv);
    char own[4096];
    ssize_t length = readlink("/proc/self/exe", own, sizeof own - 1);
    ASSERT_GT(length, 0);
    std::string expected(own, static_cast<size_t>(length));
    for (char &c : expected)
        if (c == '/') c = '\\';
    EXPECT_EQ(argv[0], expected);
}

} // namespace
