// SPDX-License-Identifier: MIT
#include "support/temp_tree.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

TempTree::TempTree() {
    // A name DOS can spell (8.3), so DOS paths from the Linux root reach it.
    std::string pattern = (fs::temp_directory_path() / "ksXXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
}

TempTree::~TempTree() {
    std::error_code ignored;
    // Read-only entries must not stop the clean-up.
    for (auto &entry : fs::recursive_directory_iterator(root_, ignored))
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root_, ignored);
}

void TempTree::write(const std::string &relative, const std::string &bytes) const {
    fs::path p = at(relative);
    fs::create_directories(p.parent_path());
    write_file(p.string(), bytes);
}

std::string TempTree::read(const std::string &relative) const {
    return read_file(at(relative));
}

bool TempTree::exists(const std::string &relative) const {
    return fs::exists(at(relative));
}

void TempTree::mkdir(const std::string &relative) const {
    fs::create_directories(at(relative));
}

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void write_file(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}
