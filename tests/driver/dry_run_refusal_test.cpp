// SPDX-License-Identifier: MIT
// A disk that refuses the pack's changes refuses the dry run's too: with the
// current directory or the Fido file's directory not writable, or the host
// on a read-only mount, the dry run ends with the real run's status, output
// and message, and leaves the tree as it was.
//
// Root writes into any directory, so as root the runs are made as an
// ordinary user (setpriv), as a sysop's would be; a read-only mount is made
// in a user namespace of the test's own (unshare). Where neither is
// possible here, the case is skipped.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

#include "driver_support.h"
#include "support/tree_snapshot.h"

namespace {

constexpr const char *NOBODY = "65534";

struct Runner {
    std::string program;             // what is started
    std::vector<std::string> prefix; // its arguments before kstpack's
};

// The path of a program on PATH, or the name when there is none.
std::string on_path(const std::string &name) {
    std::string found = run_program("/bin/sh", {"-c", "command -v \"$0\"", name}).out;
    while (!found.empty() && found.back() == '\n')
        found.pop_back();
    return found.empty() ? name : found;
}

// A run as the user the tests are, or as nobody when they are root.
Runner ordinary_user(const std::string &) {
    if (geteuid() != 0) return {KSTPACK_BINARY, {}};
    return {on_path("setpriv"),
            {"--reuid=" + std::string(NOBODY), "--regid=" + std::string(NOBODY), "--clear-groups",
             "--", KSTPACK_BINARY}};
}

// A run with the directory mounted read-only over itself; the run enters
// its current directory again, so that it lies on the mount.
Runner read_only_mount(const std::string &directory) {
    return {on_path("unshare"),
            {"--user", "--map-root-user", "--mount", "sh", "-c",
             "mount --bind \"$0\" \"$0\" && mount -o remount,bind,ro \"$0\" \"$0\" && "
             "cd \"$PWD\" && exec \"$@\"",
             directory, KSTPACK_BINARY}};
}

RunResult run(const Runner &runner, const HostTree &host, const std::string &cwd,
              const std::vector<std::string> &args) {
    RunOptions options;
    options.cwd = cwd;
    options.env["KSTPACK_DRIVE_C"] = host.tree.path();
    // A current directory of its own is drive D: as well, so that the pack
    // goes through tmp.cfg there and the copy into place; the host's own
    // directory, on the Fido file's drive, has the pack written beside it.
    if (cwd != host.dir()) options.env["KSTPACK_DRIVE_D"] = cwd;
    // The host is found through PATH when the current directory is not its own.
    const char *path = getenv("PATH");
    options.env["PATH"] = host.dir() + ":" + (path ? path : "/usr/bin:/bin");
    options.unset = {"KSTPACK_FAIL", "KSTPACK_FAIL_LOG"};
    std::vector<std::string> all = runner.prefix;
    all.insert(all.end(), args.begin(), args.end());
    return run_program(runner.program, all, options);
}

// Hands the tree to nobody when the runs are made as nobody.
void give_tree_to_nobody(const HostTree &host) {
    uid_t nobody = static_cast<uid_t>(std::stoul(NOBODY));
    EXPECT_EQ(chown(host.tree.path().c_str(), nobody, nobody), 0);
    for (const auto &entry : std::filesystem::recursive_directory_iterator(host.tree.path()))
        EXPECT_EQ(lchown(entry.path().c_str(), nobody, nobody), 0) << entry.path();
}

void unwritable_cwd(const HostTree &, const std::string &cwd) {
    chmod(cwd.c_str(), 0555);
}

void unwritable_fido_directory(const HostTree &host, const std::string &) {
    chmod(host.dir().c_str(), 0555);
}

void leave_writable(const HostTree &, const std::string &) {}

} // namespace

TEST(DryRunRefusal, AnswersAsTheRealRunWhereTheDiskRefusesThePack) {
    struct Case {
        const char *name;
        Runner (*runner)(const std::string &mount);
        const char *cwd;   // in the tree; null: the host's directory
        const char *mount; // what read_only_mount mounts: the current directory, or the drive
        void (*refuse)(const HostTree &, const std::string &cwd);
    };
    // A pack that cannot create tmp.cfg or FIDO.$CG ends with status 1; a
    // conference file that cannot be opened for writing ends it with 99.
    const Case cases[] = {
        {"an unwritable current directory", ordinary_user, "RUN", "", unwritable_cwd},
        {"an unwritable Fido directory", ordinary_user, "RUN", "", unwritable_fido_directory},
        {"the Fido directory unwritable and current", ordinary_user, nullptr, "",
         unwritable_fido_directory},
        {"a read-only current directory", read_only_mount, "RUN", "RUN", leave_writable},
        {"the drive on a read-only mount", read_only_mount, nullptr, ".", leave_writable},
    };
    for (const Case &c : cases) {
        SampleHost sample = sample_host();
        HostTree real_host(sample), dry_host(sample);
        RunResult results[2];
        bool skipped = false;
        for (int dry = 0; dry < 2 && !skipped; ++dry) {
            const HostTree &host = dry ? dry_host : real_host;
            std::string cwd = c.cwd ? host.tree.at(c.cwd) : host.dir();
            std::filesystem::create_directories(cwd);
            if (c.runner == ordinary_user && geteuid() == 0) give_tree_to_nobody(host);
            Runner runner = c.runner(host.tree.at(c.mount));
            if (run(runner, host, cwd, {"--version"}).status != 0) {
                std::cout << "[ SKIPPED  ] " << c.name << ": " << runner.program
                          << " cannot run kstpack here\n";
                skipped = true;
                break;
            }
            c.refuse(host, cwd);
            std::string before = tree_snapshot(host.tree.path());
            results[dry] =
                run(runner, host, cwd,
                    dry ? std::vector<std::string>{"--dry-run"} : std::vector<std::string>{});
            if (dry) {
                EXPECT_EQ(tree_snapshot(host.tree.path()), before) << c.name;
            }
        }
        if (skipped) continue;
        const RunResult &real = results[0], &dry = results[1];
        EXPECT_NE(real.status, 0) << c.name << ": the real run was not refused";
        EXPECT_EQ(dry.status, real.status) << c.name;
        EXPECT_EQ(dry.out, real.out) << c.name;
        EXPECT_EQ(dry_run_err_as_real(dry), real.err) << c.name;
    }
}
