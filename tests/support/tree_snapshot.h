// SPDX-License-Identifier: MIT
// Everything a run could change in a directory tree, to show that it did not:
// each entry's name, type, mode, bytes, modification time and DOS attributes.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <vector>

#include "support/temp_tree.h"

// One line per entry, sorted by path, relative to root.
inline std::string tree_snapshot(const std::string &root) {
    std::vector<std::string> lines;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string path = entry.path().string();
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) continue;
        char attribute[32] = "";
        ssize_t n = getxattr(path.c_str(), "user.DOSATTRIB", attribute, sizeof attribute - 1);
        attribute[n > 0 ? n : 0] = '\0';
        std::string line = path.substr(root.size()) + " mode " + std::to_string(st.st_mode) +
                           " mtime " + std::to_string(st.st_mtim.tv_sec) + "." +
                           std::to_string(st.st_mtim.tv_nsec) + " attr " + attribute;
        if (S_ISREG(st.st_mode)) line += " bytes " + read_file(path);
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    std::string all;
    for (const std::string &line : lines)
        all += line + "\n";
    return all;
}
