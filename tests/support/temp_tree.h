// SPDX-License-Identifier: MIT
// A fresh temporary directory per test, removed with everything in it.
#pragma once

#include <string>

class TempTree {
  public:
    TempTree();
    ~TempTree();
    TempTree(const TempTree &) = delete;
    TempTree &operator=(const TempTree &) = delete;

    const std::string &path() const { return root_; }
    // Absolute path of a name relative to the tree ('/' in relative), in the
    // host's form.
    std::string at(const std::string &relative) const;
    // Writes a file (making its parent directories), replacing any earlier one.
    void write(const std::string &relative, const std::string &bytes) const;
    std::string read(const std::string &relative) const;
    bool exists(const std::string &relative) const;
    void mkdir(const std::string &relative) const;

  private:
    std::string root_;
};

// Reads a whole file; an empty string when it cannot be read.
std::string read_file(const std::string &path);
void write_file(const std::string &path, const std::string &bytes);
