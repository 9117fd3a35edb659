// SPDX-License-Identifier: MIT
// The few calls the tests make that each host spells its own way: the
// environment, a file's modification time, and what a snapshot of a tree
// records of one entry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The test's environment, one NAME=value a string.
std::vector<std::string> host_environment();
// Whether two variable names are one (Windows' ignore case).
bool same_variable(const std::string &a, const std::string &b);
void set_variable(const std::string &name, const std::string &value);
void unset_variable(const std::string &name);
// Sets a file's modification (and access) time, in seconds since 1970 UTC.
bool set_file_time(const std::string &path, int64_t seconds);
// What a run could change of one entry besides its bytes (type, mode or
// attributes, modification time), as text; empty for an entry that is gone.
std::string entry_facts(const std::string &path);
// What comes between the directories of PATH: ':' on Linux, ';' on Windows.
extern const char PATH_LIST_SEPARATOR[];
// What comes between the names of a path in the host's own form.
extern const char DIR_SEPARATOR[];
// A symbolic link and a second name of a file, where the host can make
// them (wine answers success to a symbolic link and makes none: false).
bool make_symlink(const std::string &target, const std::string &link);
bool make_hard_link(const std::string &target, const std::string &link);
// Gives an entry (a link itself, not what it leads to) to an account other
// than the test's own (nobody, 65534), where the host has owners and the
// test may: false otherwise.
bool give_to_other_account(const std::string &path);
// A text file as the Linux program writes it: the Windows program ends
// its lines with CR LF, which are folded to LF there; as it is on Linux.
std::string host_text(const std::string &text);
