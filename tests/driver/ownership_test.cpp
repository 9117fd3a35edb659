// SPDX-License-Identifier: MIT
// The packed Fido file keeps the owner, group, permission bits and ACL of
// the file it replaces, whatever account and umask the pack runs under; a
// copy that cannot be given them leaves the Fido file as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "driver_support.h"

namespace {

constexpr uid_t NOBODY = 65534;
constexpr gid_t NOGROUP = 65534;
constexpr const char *ACL_NAME = "system.posix_acl_access";

RunResult run_with_umask(const HostTree &host, const char *umask_value) {
    RunOptions options;
    options.cwd = host.dir();
    options.env["KSTPACK_DRIVE_C"] = host.tree.path();
    options.unset = {"KSTPACK_FAIL", "KSTPACK_FAIL_LOG"};
    return run_program(
        "/bin/sh",
        {"-c", "umask \"$1\" && shift && exec \"$@\"", "sh", umask_value, KSTPACK_BINARY}, options);
}

// The file's access ACL as the kernel keeps it, or "" for none.
std::string acl_of(const std::string &path) {
    char room[4096];
    ssize_t n = getxattr(path.c_str(), ACL_NAME, room, sizeof room);
    return n > 0 ? std::string(room, static_cast<size_t>(n)) : std::string();
}

bool setfacl_works(const std::string &path, const char *entries) {
    std::string command = std::string("setfacl -m ") + entries + " '" + path + "' 2>/dev/null";
    return system(command.c_str()) == 0 && !acl_of(path).empty();
}

} // namespace

TEST(Ownership, ThePackedFileKeepsOwnerGroupModeAndAcl) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a file to another account needs root";
    SampleHost sample = sample_host();
    const std::string packed = packed_fido(sample, sample_kept());
    struct Case {
        const char *umask_value;
        mode_t mode;
        const char *acl; // setfacl entries, or null
    };
    const Case cases[] = {
        {"077", 0660, nullptr},
        {"022", 0660, nullptr},
        {"022", 0604, nullptr},
        {"077", 0640, "u:daemon:rw,g:adm:r"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("umask ") + c.umask_value + (c.acl ? " with an ACL" : ""));
        HostTree host(sample);
        std::string fido = host.path(SAMPLE_FIDO_FILE);
        ASSERT_EQ(chown(fido.c_str(), NOBODY, NOGROUP), 0);
        ASSERT_EQ(chmod(fido.c_str(), c.mode), 0);
        if (c.acl && !setfacl_works(fido, c.acl)) {
            std::cout << "no ACL row: setfacl is missing or the file system keeps no ACLs\n";
            continue;
        }
        struct stat before;
        ASSERT_EQ(stat(fido.c_str(), &before), 0);
        std::string acl_before = acl_of(fido);

        RunResult r = run_with_umask(host, c.umask_value);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        ASSERT_EQ(host.read(SAMPLE_FIDO_FILE), packed);
        struct stat after;
        ASSERT_EQ(stat(fido.c_str(), &after), 0);
        EXPECT_NE(after.st_ino, before.st_ino) << "not replaced";
        EXPECT_EQ(after.st_uid, NOBODY);
        EXPECT_EQ(after.st_gid, NOGROUP);
        EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
        EXPECT_EQ(acl_of(fido), acl_before);
    }
}

// The copy that cannot take the Fido file's owner and permissions does not
// replace it, in a dry run as in a real one.
TEST(Ownership, ACopyThatCannotTakeThemLeavesTheFile) {
    SampleHost sample = sample_host();
    for (bool dry : {false, true}) {
        SCOPED_TRACE(dry ? "dry run" : "real run");
        HostTree host(sample);
        std::string log = host.tree.at("fail.log");
        RunOptions options;
        options.cwd = host.dir();
        options.env = {{"KSTPACK_DRIVE_C", host.tree.path()},
                       {"KSTPACK_FAIL", "copy_perms:1:5"},
                       {"KSTPACK_FAIL_LOG", log}};
        RunResult r =
            run_program(KSTPACK_BINARY,
                        dry ? std::vector<std::string>{"-n"} : std::vector<std::string>{}, options);
        EXPECT_EQ(read_file(log), "copy_perms 1 5\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, run_output(sample_removals()));
        EXPECT_EQ(dry ? dry_run_err_as_real(r) : r.err,
                  "kstpack: cannot give the packed copy the owner and permissions of "
                  "C:\\KST\\FIDO.CFG: access denied; fix this first\n");
        EXPECT_EQ(host.read(SAMPLE_FIDO_FILE), fido_file_bytes(sample));
        EXPECT_FALSE(host.exists("FIDO.$CG"));
    }
}
