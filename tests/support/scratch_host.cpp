// SPDX-License-Identifier: MIT
// The per-case host set-up of the tests that call the program's code in
// their own process.
#include "support/scratch_host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/dos_file.h"
#include "platform/seams.h"

namespace {

#ifdef _WIN32
// An empty value removes a variable on Windows.
int setenv(const char *name, const char *value, int) {
    return _putenv_s(name, value);
}
int unsetenv(const char *name) {
    return _putenv_s(name, "");
}
#endif

void fresh_file_services() {
    platform_reset_files();
    platform_fail_reset();
    dos_set_dry_run(false);
}

} // namespace

ScratchHost::ScratchHost(const std::string &dir, const DriveMap &drives) {
    std::error_code error;
    saved_cwd_ = std::filesystem::current_path(error).string();
    if (error) ADD_FAILURE() << "no current directory to come back to";
    for (const auto &[letter, path] : drives) {
        std::string variable = std::string("KSTPACK_DRIVE_") + letter;
        const char *before = getenv(variable.c_str());
        saved_drives_.emplace_back(variable,
                                   before ? std::optional<std::string>(before) : std::nullopt);
        setenv(variable.c_str(), path.c_str(), 1);
    }
    std::filesystem::current_path(dir, error);
    if (error) ADD_FAILURE() << "cannot change to " << dir;
    fresh_file_services();
}

ScratchHost::~ScratchHost() {
    fresh_file_services();
    for (const auto &[variable, before] : saved_drives_) {
        if (before)
            setenv(variable.c_str(), before->c_str(), 1);
        else
            unsetenv(variable.c_str());
    }
    std::error_code error;
    std::filesystem::current_path(saved_cwd_, error);
    if (error) ADD_FAILURE() << "cannot change back to " << saved_cwd_;
}
