// A fixture for the DOS file services: a fresh temporary tree as the current
// directory and as drive T:, and the file state of a fresh process.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "platform/dos_file.h"
#include "platform/seams.h"
#include "support/temp_tree.h"

class DosTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(getcwd(saved_cwd_, sizeof saved_cwd_), nullptr);
        ASSERT_EQ(chdir(tree.path().c_str()), 0);
        setenv("KSTPACK_DRIVE_T", tree.path().c_str(), 1);
        unsetenv("KSTPACK_DRIVE_Q");
        platform_reset_files();
        platform_fail_reset();
    }
    void TearDown() override {
        platform_reset_files();
        platform_fail_reset();
        unsetenv("KSTPACK_DRIVE_T");
        EXPECT_EQ(chdir(saved_cwd_), 0);
    }
    static DosExtendedError last_error() {
        DosExtendedError e;
        dos_get_extended_error(&e);
        return e;
    }

    TempTree tree;

  private:
    char saved_cwd_[4096] = {};
};

// The four values of get extended error, for comparing in one go.
inline std::string triple(const DosExtendedError &e) {
    return std::to_string(e.code) + "/" + std::to_string(e.error_class) + "/" +
           std::to_string(e.action) + "/" + std::to_string(e.locus);
}
