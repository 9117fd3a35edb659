// SPDX-License-Identifier: MIT
// End-to-end runs in which the Fido file cannot be replaced, or a copy of an
// earlier run lies beside it: the file stays whole and the status says so.
#include <gtest/gtest.h>

#include <filesystem>

#include "driver_support.h"

namespace {

constexpr unsigned MODE_READ_DENY_WRITE = 0x20;
constexpr unsigned MODE_WRITE_COMPATIBILITY = 0x01;

TEST(ReplaceRun, AReadOnlyFidoFileOrTmpCfgStaysAsItWas) {
    SampleHost sample = sample_host();
    struct {
        const char *file;
        const char *err;
    } cases[] = {
        {SAMPLE_FIDO_FILE, "kstpack: cannot replace C:\\KST\\FIDO.CFG: access denied (read-only: "
                           "chmod u+w makes it writable); fix this first\n"},
        {"tmp.cfg", "kstpack: cannot create tmp.cfg: access denied (read-only: chmod u+w makes it "
                    "writable); fix this first\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        HostTree host(sample);
        if (!host.exists(c.file)) host.tree.write(std::string(SAMPLE_HOST_DIR) + "/" + c.file, "x");
        std::string before = host.read(c.file);
        std::filesystem::permissions(host.path(c.file), std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::remove);
        RunResult r = run_kstpack(host);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(host.read(c.file), before);
        EXPECT_EQ(host.read(SAMPLE_FIDO_FILE), fido_file_bytes(sample));
        EXPECT_FALSE(host.exists("KSTPACK.$$$"));
        if (c.file == std::string(SAMPLE_FIDO_FILE)) {
            EXPECT_EQ(r.out, run_output(sample_removals()));
            EXPECT_EQ(host.read("tmp.cfg"), packed_fido(sample, sample_kept()));
        }
    }
}

TEST(ReplaceRun, AFidoFileHeldByAnotherProcessStaysAsItWas) {
    SampleHost sample = sample_host();
    HostTree host(sample);
    HeldFile holder(host, SAMPLE_FIDO_PATH, MODE_READ_DENY_WRITE);
    ASSERT_TRUE(holder.held()) << holder.answer();
    RunResult r = run_kstpack(host);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, run_output(sample_removals()));
    EXPECT_EQ(r.err,
              "kstpack: cannot replace C:\\KST\\FIDO.CFG: sharing violation; run again later\n");
    EXPECT_EQ(host.read(SAMPLE_FIDO_FILE), fido_file_bytes(sample));
    EXPECT_FALSE(host.exists("KSTPACK.$$$"));
}

TEST(ReplaceRun, APackInterruptedBeforeTheRenameIsFinishedByTheNextRun) {
    SampleHost sample = sample_host();
    HostTree host(sample);
    std::string log = host.tree.at("fail.log");
    RunResult first =
        run_kstpack(host, {{"KSTPACK_FAIL", "rename:1:5"}, {"KSTPACK_FAIL_LOG", log}});
    EXPECT_EQ(read_file(log), "rename 1 5\n");
    EXPECT_EQ(first.status, 1);
    EXPECT_EQ(first.out, run_output(sample_removals()));
    EXPECT_EQ(first.err,
              "kstpack: cannot rename C:\\KST\\KSTPACK.$$$ to C:\\KST\\FIDO.CFG: "
              "access denied; the packed file is kept as C:\\KST\\KSTPACK.$$$; run again "
              "later\n");
    EXPECT_FALSE(host.exists(SAMPLE_FIDO_FILE));
    EXPECT_EQ(host.read("KSTPACK.$$$"), packed_fido(sample, sample_kept()));

    RunResult second = run_kstpack(host);
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.err, "kstpack: recovered C:\\KST\\FIDO.CFG from C:\\KST\\KSTPACK.$$$, left "
                          "by an interrupted pack\n");
    EXPECT_EQ(second.out, run_output()); // the recovered file is packed already
    EXPECT_EQ(host.read(SAMPLE_FIDO_FILE), packed_fido(sample, sample_kept()));
    EXPECT_FALSE(host.exists("KSTPACK.$$$"));
    EXPECT_FALSE(host.exists("tmp.cfg"));
}

TEST(ReplaceRun, AStaleCopyBesideTheFileIsRemovedUnlessAnotherPackHoldsIt) {
    SampleHost sample = sample_host();
    {
        HostTree host(sample);
        host.tree.write(std::string(SAMPLE_HOST_DIR) + "/KSTPACK.$$$", "half a copy");
        RunResult r = run_kstpack(host);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(host.read(SAMPLE_FIDO_FILE), packed_fido(sample, sample_kept()));
        EXPECT_FALSE(host.exists("KSTPACK.$$$"));
    }
    {
        HostTree host(sample);
        host.tree.write(std::string(SAMPLE_HOST_DIR) + "/KSTPACK.$$$", "another pack's copy");
        HeldFile other_pack(host, "C:\\KST\\KSTPACK.$$$", MODE_WRITE_COMPATIBILITY);
        ASSERT_TRUE(other_pack.held()) << other_pack.answer();
        RunResult r = run_kstpack(host);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, run_output());
        EXPECT_EQ(
            r.err,
            "kstpack: another pack is running: C:\\KST\\KSTPACK.$$$ is in use; run again later\n");
        EXPECT_EQ(host.read(SAMPLE_FIDO_FILE), fido_file_bytes(sample));
        EXPECT_EQ(host.read("KSTPACK.$$$"), "another pack's copy");
        EXPECT_FALSE(host.exists("tmp.cfg"));
    }
}

TEST(ReplaceRun, AFullDiskWhileWritingTheCopyLeavesTheFile) {
    SampleHost sample = sample_host();
    HostTree host(sample);
    std::string log = host.tree.at("fail.log");
    RunResult r = run_kstpack(host, {{"KSTPACK_FAIL", "write:1:short"}, {"KSTPACK_FAIL_LOG", log}});
    EXPECT_EQ(read_file(log).substr(0, 8), "write 1 ");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, run_output(sample_removals()));
    EXPECT_EQ(r.err, "kstpack: cannot write tmp.cfg: disk full; fix this first\n");
    EXPECT_EQ(host.read(SAMPLE_FIDO_FILE), fido_file_bytes(sample));
    EXPECT_FALSE(host.exists("KSTPACK.$$$"));
}

} // namespace

namespace {

// Every call of the services that only the pack uses, failed in turn in the
// real program through KSTPACK_FAIL (the others run before the pack too, and
// fail it fatally; the in-process sweep covers them).
TEST(ReplaceRun, EachCallOfThePacksOwnServicesFailedInTurn) {
    SampleHost sample = sample_host();
    const std::string original = fido_file_bytes(sample);
    const std::string packed = packed_fido(sample, sample_kept());
    int failed_runs = 0;
    for (const char *service : {"create", "create_new", "write", "commit", "delete", "rename",
                                "get_time", "set_time", "get_attr", "set_attr", "copy_perms"}) {
        for (int n = 1;; ++n) {
            HostTree host(sample);
            std::string log = host.tree.at("fail.log");
            std::string setting = std::string(service) + ":" + std::to_string(n) + ":29";
            RunResult r = run_kstpack(host, {{"KSTPACK_FAIL", setting}, {"KSTPACK_FAIL_LOG", log}});
            SCOPED_TRACE(setting + " " + r.err);
            if (read_file(log).empty()) { // nothing left to fail
                EXPECT_EQ(r.status, 0);
                EXPECT_EQ(host.read(SAMPLE_FIDO_FILE), packed);
                break;
            }
            ++failed_runs;
            EXPECT_TRUE(r.out == run_output(sample_removals()) || r.out == run_output());
            if (r.status == 0) {
                EXPECT_EQ(r.err, "");
                EXPECT_EQ(host.read(SAMPLE_FIDO_FILE), packed);
                EXPECT_FALSE(host.exists("KSTPACK.$$$"));
                continue;
            }
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err.rfind("kstpack: cannot ", 0), 0u);
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1);
            if (host.exists(SAMPLE_FIDO_FILE)) {
                EXPECT_EQ(host.read(SAMPLE_FIDO_FILE), original);
                EXPECT_FALSE(host.exists("KSTPACK.$$$"));
            } else {
                EXPECT_EQ(host.read("KSTPACK.$$$"), packed);
            }
        }
    }
    EXPECT_GT(failed_runs, 8);
}

} // namespace
