// SPDX-License-Identifier: MIT
#include <algorithm>

#include "support/host_calls.h"
#include "support/run_program.h"

std::vector<std::string> child_environment(const std::map<std::string, std::string> &env,
                                           const std::vector<std::string> &unset) {
    auto named = [](const std::string &name) {
        return [&name](const std::string &other) { return same_variable(name, other); };
    };
    auto given = [&](const std::string &name) {
        return std::any_of(
                   env.begin(), env.end(),
                   [&](const auto &setting) { return same_variable(name, setting.first); }) ||
               std::any_of(unset.begin(), unset.end(), named(name));
    };
    std::vector<std::string> entries;
    for (const std::string &entry : host_environment()) {
        // Windows' hidden "=C:=C:\dir" entries have a name that starts with '='.
        std::string name = entry.substr(0, entry.find('=', 1));
        if (given(name)) continue;
        entries.push_back(entry);
    }
    for (const auto &[name, value] : env)
        entries.push_back(name + "=" + value);
    // The program's pauses (its retries, the fatal exit's wait) take no time
    // unless a test asks for the clock: they are timed where the clock is
    // the test's own, in process.
    const char *ticks = "KSTPACK_TICKS";
    if (!given(ticks)) entries.push_back(std::string(ticks) + "=step");
    return entries;
}

std::vector<char *> c_string_array(std::vector<std::string> &strings) {
    std::vector<char *> pointers;
    for (std::string &text : strings)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}
