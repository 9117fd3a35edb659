// SPDX-License-Identifier: MIT
// A child process that lives as long as the object: its standard input is a
// pipe kept open until the object goes, then the child is waited for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/run_program.h"

class HeldChild {
  public:
    // Starts program with args (environment and directory as for
    // run_program) and reads the first line it writes, without its ending.
    HeldChild(const std::string &program, const std::vector<std::string> &args,
              const RunOptions &options = {});
    ~HeldChild();
    HeldChild(const HeldChild &) = delete;
    HeldChild &operator=(const HeldChild &) = delete;
    const std::string &first_line() const { return first_line_; }

  private:
    intptr_t process_ = -1; // the host's process id or handle
    intptr_t input_ = -1;   // the writing end of the child's standard input
    std::string first_line_;
};
