// SPDX-License-Identifier: MIT
// Everything a run could change in a directory tree, to show that it did not:
// each entry's name, type, mode or attributes, bytes and modification time.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/host_calls.h"
#include "support/temp_tree.h"

// One line per entry, sorted by path, relative to root.
inline std::string tree_snapshot(const std::string &root) {
    std::vector<std::string> lines;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string path = entry.path().string();
        std::string facts = entry_facts(path);
        if (facts.empty()) continue;
        std::string line = path.substr(root.size()) + " " + facts;
        if (entry.is_regular_file() && !entry.is_symlink()) line += " bytes " + read_file(path);
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    std::string all;
    for (const std::string &line : lines)
        all += line + "\n";
    return all;
}
