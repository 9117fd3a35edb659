// Runs a program as a child process and collects what it did.
#pragma once

#include <map>
#include <string>
#include <vector>

struct RunResult {
    int status = -1; // exit status, or 128 + signal number
    std::string out; // standard output
    std::string err; // standard error
};

struct RunOptions {
    std::string cwd;                        // empty: the test's own
    std::map<std::string, std::string> env; // added to (or replacing) the test's
    std::vector<std::string> unset;         // removed from the environment
    std::string input;                      // standard input
};

RunResult run_program(const std::string &program, const std::vector<std::string> &args,
                      const RunOptions &options = {});
