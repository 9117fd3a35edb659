// SPDX-License-Identifier: MIT
// The host set-up of one test case run in this process: the current
// directory saved and changed to a scratch directory, drive letters mapped
// onto host directories, and the platform's file services as in a fresh
// process (no handle open, no failure armed, no dry run); all of it undone
// when the object goes, whatever the test left.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

// Drive letters and the host directories they stand for.
using DriveMap = std::vector<std::pair<char, std::string>>;

class ScratchHost {
  public:
    explicit ScratchHost(const std::string &dir, const DriveMap &drives = {});
    ~ScratchHost();
    ScratchHost(const ScratchHost &) = delete;
    ScratchHost &operator=(const ScratchHost &) = delete;

  private:
    std::string saved_cwd_;
    // Each mapped drive's variable and the value it had before, if any.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_drives_;
};
