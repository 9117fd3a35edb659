// SPDX-License-Identifier: MIT
// A run of a program whose standard error is a terminal, as a sysop who
// starts it by hand sees it (POSIX only: a pseudo-terminal).
#pragma once

#include <string>
#include <vector>

#include "support/run_program.h"

// As run_program, with standard error on a pseudo-terminal in raw mode, so
// that err holds the bytes the program wrote there, line ends untouched.
RunResult run_program_on_terminal(const std::string &program, const std::vector<std::string> &args,
                                  const RunOptions &options = {});
