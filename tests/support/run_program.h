// SPDX-License-Identifier: MIT
// Runs a program as a child process and collects what it did.
#pragma once

#include <map>
#include <string>
#include <vector>

struct RunResult {
    int status = -1; // exit status, or 128 + signal number
    std::string out; // standard output (a Windows program's CR LF as LF)
    std::string err; // standard error (as well)
};

struct RunOptions {
    std::string cwd;                        // empty: the test's own
    std::map<std::string, std::string> env; // added to (or replacing) the test's
    std::vector<std::string> unset;         // removed from the environment
};

// Runs program with args and standard input empty. Safe from many threads at
// once: nothing is allocated between the fork and the exec (posix_spawn), and
// no run inherits another's pipes.
RunResult run_program(const std::string &program, const std::vector<std::string> &args,
                      const RunOptions &options = {});
// As run_program, with standard error on err_child, a descriptor the caller
// made (a pipe's write end, a terminal), and read from err_read; both are
// closed by the time it returns (POSIX only).
RunResult run_program_with_stderr(const std::string &program, const std::vector<std::string> &args,
                                  const RunOptions &options, int err_read, int err_child);
// The environment for a child: the test's own with env added and unset
// removed, and KSTPACK_TICKS=step (pauses that take no time) unless env or
// unset names it.
std::vector<std::string> child_environment(const std::map<std::string, std::string> &env,
                                           const std::vector<std::string> &unset);
// The null-ended array of pointers into strings that exec and spawn take
// (argv, envp); valid while strings lives unchanged.
std::vector<char *> c_string_array(std::vector<std::string> &strings);
