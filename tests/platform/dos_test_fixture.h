// SPDX-License-Identifier: MIT
// A fixture for the DOS file services: a fresh temporary tree as the current
// directory and as drive T:, and the file state of a fresh process.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/dos_file.h"
#include "platform/seams.h"
#include "support/scratch_host.h"
#include "support/temp_tree.h"

class DosTest : public ::testing::Test {
  protected:
    void SetUp() override { unsetenv("KSTPACK_DRIVE_Q"); }
    static DosExtendedError last_error() {
        DosExtendedError e;
        dos_get_extended_error(&e);
        return e;
    }

    TempTree tree;
    ScratchHost host{tree.path(), {{'T', tree.path()}}};
};

// The four values of get extended error, for comparing in one go.
inline std::string triple(const DosExtendedError &e) {
    return std::to_string(e.code) + "/" + std::to_string(e.error_class) + "/" +
           std::to_string(e.action) + "/" + std::to_string(e.locus);
}
