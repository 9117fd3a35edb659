// SPDX-License-Identifier: MIT
// Host trees, program runs and the file-holding helper for the driver tests.
#include "driver_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "confstore/conf_store.h"
#include "driver/pack_sequence.h"
#include "hostcfg/host_config.h"

namespace {

// The sizes are compared first because std::equal takes only b's start and would read past its end
// if b were shorter. The casts keep tolower defined for bytes above 0x7F.
bool same_name(const std::string &a, const std::string &b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return tolower(static_cast<unsigned char>(x)) ==
                      tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

std::string HostTree::path(const std::string &name) const {
    std::error_code ignored;
    // A directory that cannot be opened yields no entries, so the lookup falls through to the name
    // as written.
    for (const auto &entry : std::filesystem::directory_iterator(dir(), ignored))
        if (same_name(entry.path().filename().string(), name)) return entry.path().string();
    // No entry matched: the caller gets the path as asked for, so exists() can answer false for
    // it.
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
    return run_kstpack(host, std::vector<std::string>{}, env);
}

RunResult run_kstpack(const HostTree &host, const std::vector<std::string> &args,
                      const std::map<std::string, std::string> &env) {
    RunOptions options;
    options.cwd = host.dir();
    options.env = env;
    // Set after the caller's settings are copied in, so that drive C: is this tree whatever env
    // holds.
    options.env["KSTPACK_DRIVE_C"] = host.tree.path();
    options.unset = {"KSTPACK_FAIL", "KSTPACK_FAIL_LOG"};
    // A variable the caller sets must leave the unset list: with KSTPACK_FAIL in env, only
    // KSTPACK_FAIL_LOG is still unset.
    for (const auto &[name, value] : env) {
        (void)value;
        std::erase(options.unset, name);
    }
    return run_program(KSTPACK_BINARY, args, options);
}

std::string dry_run_err_as_real(const RunResult &dry) {
    if (dry.status == 99 || dry.status == 2) return dry.err;
    for (const char *ending : {"kstpack: dry run: nothing was changed on the disk\n",
                               "kstpack: dry run: nothing was changed on the disk but the log\n"}) {
        std::string last(ending);
        // The ending must be a whole line, either all of stderr or preceded by a newline. The size
        // test comes first because the unsigned subtraction would wrap on a shorter text.
        if (dry.err.size() >= last.size() &&
            dry.err.compare(dry.err.size() - last.size(), last.size(), last) == 0 &&
            (dry.err.size() == last.size() || dry.err[dry.err.size() - last.size() - 1] == '\n'))
            return dry.err.substr(0, dry.err.size() - last.size());
    }
    ADD_FAILURE() << "the dry run does not end with its line: " << dry.err;
    return dry.err;
}

std::string unmapped_hint(char drive) {
    std::string d(1, drive);
    return "drive " + d + ": is not mapped: give --drive " + d + "=DIR, --dosbox-conf CONF whose " +
           "[autoexec] mounts it, or KSTPACK_DRIVE_" + d + "=DIR";
}

std::string read_only_hint(const std::string &dos_name) {
#ifdef _WIN32
    return "ATTRIB -R " + dos_name;
#else
    (void)dos_name;
    return "chmod u+w";
#endif
}

// The number is padded to five places, so 3 gives four spaces before it and -1 gives three. A name
// of 241 characters makes a line of 259, well inside the buffer; snprintf would cut a longer one.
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

// These indexes and the lines of sample_removals() describe the same pack, so a change to the
// sample's records must be carried into both.
const std::vector<size_t> &sample_kept() {
    static const std::vector<size_t> kept = {0, 2, 5};
    return kept;
}

// Each removal line begins with a newline and ends without one, so the lines join directly and the
// last newline before "done." closes whichever came last.
std::string run_output(const std::vector<std::string> &removals) {
    std::string out =
        "\nscanning conference configuration...\npacking the fido configuration file...";
    for (const std::string &line : removals)
        out += line;
    return out + "\ndone.\n";
}

// The record count is taken from the kept records, 3 for sample_kept(), while the leading word and
// trailer stay the host's. An index beyond the sample's records throws from at().
std::string packed_fido(const SampleHost &host, const std::vector<size_t> &kept) {
    std::vector<SampleFidoRecord> records;
    for (size_t i : kept)
        records.push_back(host.fido_records.at(i));
    return fido_file_bytes(host.fido_leading_word, static_cast<uint16_t>(records.size()), records,
                           host.fido_trailer);
}

HeldFile::HeldFile(const HostTree &host, const std::string &dos_path, unsigned mode) {
    RunOptions options;
    options.cwd = host.dir();
    options.env["KSTPACK_DRIVE_C"] = host.tree.path();
    child_ = std::make_unique<HeldChild>(
        HOLD_FILE_BINARY, std::vector<std::string>{dos_path, std::to_string(mode)}, options);
    // The newline is added because held() compares with "held\n"; any other first line leaves
    // held() false and can be shown through answer().
    answer_ = child_->first_line() + "\n";
}

HeldFile::~HeldFile() = default;

// The path is relative, so the host's directory must be current before construction. It is set
// before the load and stays set after the object goes, since the destructor only closes the store.
HostStore::HostStore() {
    host_config_path = "KESTRAN.DAT";
    host_config_load(nullptr);
    conf_open(0);
}

HostStore::~HostStore() {
    conf_close();
}

// The settings are read from host_config at the call, so a change made after construction counts.
// The counts are dropped; only the pack's result is returned.
int16_t HostStore::pack() {
    PackCounts counts{};
    return pack_fido_config(host_config.num_conferences, host_config.fido_enabled,
                            host_config.fido_config_path, &counts);
}
