// SPDX-License-Identifier: MIT
// Everything a run could change in a directory tree, to show that it did not:
// each entry's name, type, mode or attributes, bytes and modification time.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/host_calls.h"
#include "support/temp_tree.h"

// The lines sorted, each ended by a line break: a snapshot that does not
// depend on the order a directory lists its entries in.
inline std::string sorted_lines(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    std::string all;
    for (const std::string &line : lines)
        all += line + "\n";
    return all;
}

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
    return sorted_lines(std::move(lines));
}
