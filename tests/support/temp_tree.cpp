// SPDX-License-Identifier: MIT
#include "support/temp_tree.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#ifdef _WIN32
#include <process.h>
#endif

namespace fs = std::filesystem;

#ifdef _WIN32
// mkdtemp's work where the C library has none: a new directory of a name
// no other test took. Each process starts at a place of its own, taken from
// the clock: wine gives the test programs the same few process ids run
// after run, and a start from the id alone walked into the trees earlier
// runs had left behind (a tree still held by an ended child is not
// removed) until a thousand names in a row were taken.
static char *mkdtemp(char *pattern) {
    static unsigned long serial = static_cast<unsigned long>(
        std::chrono::system_clock::now().time_since_epoch().count() / 1000 % 1000000);
    std::string base(pattern, strlen(pattern) - 6);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        unsigned long value =
            (static_cast<unsigned long>(_getpid()) * 7919ul + ++serial) % 1000000ul;
        std::string name = base + std::to_string(1000000ul + value).substr(1);
        std::error_code error;
        if (fs::create_directory(name, error)) {
            memcpy(pattern, name.c_str(), name.size() + 1);
            return pattern;
        }
    }
    return nullptr;
}
#endif

TempTree::TempTree() {
    // A name DOS can spell (8.3), so DOS paths from the Linux root reach it.
    fs::path base = fs::temp_directory_path();
#ifdef _WIN32
    // The tests map drives C: and D: onto their trees, so a tree on
    // Windows' own C: would name a path inside the mapped drive: the
    // Windows suite keeps them on a drive of their own (wine's Z:).
    if (const char *own = getenv("KSTPACK_TEST_TMPDIR")) base = own;
#endif
    std::string pattern = (base / "ksXXXXXX").string();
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

std::string TempTree::at(const std::string &relative) const {
    return fs::path(root_ + "/" + relative).make_preferred().string();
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
