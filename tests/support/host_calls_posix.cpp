// SPDX-License-Identifier: MIT
#include "support/host_calls.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

extern char **environ;

std::vector<std::string> host_environment() {
    std::vector<std::string> entries;
    for (char **e = environ; *e; ++e)
        entries.push_back(*e);
    return entries;
}

const char PATH_LIST_SEPARATOR[] = ":";
const char DIR_SEPARATOR[] = "/";

bool same_variable(const std::string &a, const std::string &b) {
    return a == b;
}

void set_variable(const std::string &name, const std::string &value) {
    setenv(name.c_str(), value.c_str(), 1);
}

void unset_variable(const std::string &name) {
    unsetenv(name.c_str());
}

bool set_file_time(const std::string &path, int64_t seconds) {
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(seconds);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

std::string entry_facts(const std::string &path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return "";
    char attribute[32] = "";
    ssize_t n = getxattr(path.c_str(), "user.DOSATTRIB", attribute, sizeof attribute - 1);
    attribute[n > 0 ? n : 0] = '\0';
    return "mode " + std::to_string(st.st_mode) + " mtime " + std::to_string(st.st_mtim.tv_sec) +
           "." + std::to_string(st.st_mtim.tv_nsec) + " attr " + attribute;
}

bool make_symlink(const std::string &target, const std::string &link) {
    return symlink(target.c_str(), link.c_str()) == 0;
}

bool give_to_other_account(const std::string &path) {
    uid_t other = geteuid() == 65534 ? 65533 : 65534;
    return lchown(path.c_str(), other, static_cast<gid_t>(-1)) == 0;
}

bool make_hard_link(const std::string &target, const std::string &link) {
    return ::link(target.c_str(), link.c_str()) == 0;
}

std::string host_text(const std::string &text) {
    return text;
}
