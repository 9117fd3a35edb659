// SPDX-License-Identifier: MIT
// Host trees, program runs and the file-holding helper for the driver tests.
#include "driver_support.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

std::string HostTree::path(const std::string &name) const {
    std::error_code ignored;
    for (const auto &entry : std::filesystem::directory_iterator(dir(), ignored))
        if (strcasecmp(entry.path().filename().c_str(), name.c_str()) == 0)
            return entry.path().string();
    return dir() + "/" + name;
}

bool HostTree::exists(const std::string &name) const {
    return std::filesystem::exists(path(name));
}

std::map<std::string, std::string> from_other_drive(const HostTree &host,
                                                    std::map<std::string, std::string> env) {
    env["KSTPACK_DRIVE_D"] = host.dir();
    return env;
}

RunResult run_kstpack(const HostTree &host, const std::map<std::string, std::string> &env) {
    RunOptions options;
    options.cwd = host.dir();
    options.env = env;
    options.env["KSTPACK_DRIVE_C"] = host.tree.path();
    options.unset = {"KSTPACK_FAIL", "KSTPACK_FAIL_LOG"};
    for (const auto &[name, value] : env) {
        (void)value;
        std::erase(options.unset, name);
    }
    return run_program(KSTPACK_BINARY, {}, options);
}

std::string removed(int number, const std::string &name) {
    char line[300];
    snprintf(line, sizeof line, "\nremoved %5d %s...", number, name.c_str());
    return line;
}

const std::vector<std::string> &sample_removals() {
    static const std::vector<std::string> lines = {
        removed(3, "LOCAL CHAT"), removed(1, "FIDO NETMAIL"), removed(4, "OLD ECHO"),
        removed(9, "GONE CONFERENCE"), removed(-1, "STRAY")};
    return lines;
}

const std::vector<size_t> &sample_kept() {
    static const std::vector<size_t> kept = {0, 2, 5};
    return kept;
}

std::string run_output(const std::vector<std::string> &removals) {
    std::string out =
        "\nscanning conference configuration...\npacking the fido configuration file...";
    for (const std::string &line : removals)
        out += line;
    return out + "\ndone.\n";
}

std::string packed_fido(const SampleHost &host, const std::vector<size_t> &kept) {
    std::vector<SampleFidoRecord> records;
    for (size_t i : kept)
        records.push_back(host.fido_records.at(i));
    return fido_file_bytes(host.fido_leading_word, static_cast<uint16_t>(records.size()), records,
                           host.fido_trailer);
}

HeldFile::HeldFile(const HostTree &host, const std::string &dos_path, unsigned mode) {
    int to_child[2], from_child[2];
    if (pipe(to_child) || pipe(from_child)) throw std::runtime_error("pipe");
    std::string drive = "KSTPACK_DRIVE_C=" + host.tree.path();
    std::string mode_text = std::to_string(mode);
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
        dup2(to_child[0], 0);
        dup2(from_child[1], 1);
        close(to_child[0]);
        close(to_child[1]);
        close(from_child[0]);
        close(from_child[1]);
        if (chdir(host.dir().c_str()) != 0) _exit(126);
        putenv(drive.data());
        execl(HOLD_FILE_BINARY, HOLD_FILE_BINARY, dos_path.c_str(), mode_text.c_str(),
              static_cast<char *>(nullptr));
        _exit(127);
    }
    close(to_child[0]);
    close(from_child[1]);
    to_child_ = to_child[1];
    char c;
    while (read(from_child[0], &c, 1) == 1) {
        answer_ += c;
        if (c == '\n') break;
    }
    close(from_child[0]);
}

HeldFile::~HeldFile() {
    if (to_child_ >= 0) close(to_child_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
}
