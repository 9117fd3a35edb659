// SPDX-License-Identifier: MIT
// A program run that stops itself at chosen instants (the preloaded
// helpers/stop_at_open.cpp: at an open of a name, a read of it, or an
// fsync) and is let go on by the test.
#pragma once

#include <csignal>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "reliability_support.h"

// stop_at is KSTPACK_STOP_AT_OPEN's setting (empty: none); env may set the
// helper's other stops.
class HeldRun {
  public:
    HeldRun(const std::string &cwd, const std::string &drive_root, const std::string &stop_at,
            const std::string &scratch, std::map<std::string, std::string> env = {})
        : out_(scratch + ".out"), err_(scratch + ".err") {
        env.merge(std::map<std::string, std::string>{
            {"KSTPACK_DRIVE_C", drive_root},
            {"LD_PRELOAD", STOP_AT_OPEN_LIBRARY},
            // A sanitizer build wants its runtime first; the helper is harmless.
            {"ASAN_OPTIONS", "verify_asan_link_order=0"}});
        if (!stop_at.empty()) env["KSTPACK_STOP_AT_OPEN"] = stop_at;
        std::vector<std::string> env_strings =
            child_environment(env, {"KSTPACK_FAIL", "KSTPACK_FAIL_LOG"});
        std::vector<char *> envp;
        for (std::string &e : env_strings)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        char *argv[] = {const_cast<char *>(KSTPACK_BINARY), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        if (posix_spawn(&pid_, KSTPACK_BINARY, &actions, nullptr, argv, envp.data()) != 0)
            throw std::runtime_error("posix_spawn");
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        waitpid(pid_, &status, WUNTRACED);
        stopped_ = WIFSTOPPED(status);
        if (!stopped_) finish(status);
    }
    ~HeldRun() {
        if (stopped_) resume();
    }
    bool stopped() const { return stopped_; }
    // Lets the run go on to its next stop; true when it stopped again.
    bool go_on() {
        if (!stopped_) return false;
        kill(pid_, SIGCONT);
        int status = 0;
        waitpid(pid_, &status, WUNTRACED);
        stopped_ = WIFSTOPPED(status);
        if (!stopped_) finish(status);
        return stopped_;
    }
    // Lets the run go on to its end.
    RunResult resume() {
        while (go_on()) {
        }
        return result_;
    }

  private:
    void finish(int status) {
        result_.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        result_.out = read_file(out_);
        result_.err = read_file(err_);
    }
    std::string out_, err_;
    pid_t pid_ = -1;
    bool stopped_ = false;
    RunResult result_;
};
