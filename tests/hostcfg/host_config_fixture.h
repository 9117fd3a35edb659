// SPDX-License-Identifier: MIT
// Shared by the file-based host configuration tests: a temporary current
// directory, the globals of the subsystem reset, and KESTRAN.DAT builders.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scratch_host.h"
#include "support/temp_tree.h"

// The 323 lines of a complete KESTRAN.DAT in which every line names its
// line: texts "L<n>", numbers n, flags -1 on odd lines and 0 on even ones,
// line 52 "COM3" (no port fix-up), line 159 "2E8".
std::vector<std::string> sample_lines();
// The lines joined, each ended by ending.
std::string join_lines(const std::vector<std::string> &lines, const std::string &ending = "\r\n");
// A Linux path in the form the program sees: '/' becomes '\'.
std::string dos_form(const std::string &linux_path);
// Sets a file's last-write time to noon of a local calendar day.
void set_file_day(const std::string &path, int year, int month, int day);

class HostConfigFileTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Writes KESTRAN.DAT in the current directory (the tree's root).
    void write_config(const std::string &bytes) const;
    // Sets PATH (the host's form; null unsets it) for the rest of the test.
    void set_path(const char *value);

    TempTree tree;
    ScratchHost host{tree.path()};

  private:
    bool had_path_ = false;
    std::string saved_path_;
};
