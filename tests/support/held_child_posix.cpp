// SPDX-License-Identifier: MIT
#include "support/held_child.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

HeldChild::HeldChild(const std::string &program, const std::vector<std::string> &args,
                     const RunOptions &options) {
    std::vector<std::string> env_strings = child_environment(options.env, options.unset);
    std::vector<char *> envp = c_string_array(env_strings);
    std::vector<std::string> arg_strings = {program};
    arg_strings.insert(arg_strings.end(), args.begin(), args.end());
    std::vector<char *> argv = c_string_array(arg_strings);

    int to_child[2], from_child[2];
    if (pipe2(to_child, O_CLOEXEC) || pipe2(from_child, O_CLOEXEC))
        throw std::runtime_error("pipe2");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
    if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(to_child[0]);
    close(from_child[1]);
    if (spawned != 0) {
        close(to_child[1]);
        close(from_child[0]);
        return;
    }
    process_ = pid;
    input_ = to_child[1];
    char c;
    while (read(from_child[0], &c, 1) == 1 && c != '\n')
        first_line_ += c;
    close(from_child[0]);
}

HeldChild::~HeldChild() {
    if (input_ >= 0) close(static_cast<int>(input_));
    if (process_ > 0) waitpid(static_cast<pid_t>(process_), nullptr, 0);
}
