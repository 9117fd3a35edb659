// SPDX-License-Identifier: MIT
// --keep-previous: the unpacked Fido file becomes FIDO.~CG beside the
// packed one, in place of the one kept the night before, under the checks
// its delete would meet; a run that does not pack leaves both as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "driver_support.h"
#include "support/host_calls.h"

namespace {

constexpr unsigned MODE_READ_DENY_WRITE = 0x20;
const char *const PREVIOUS = "FIDO.~CG";

void make_read_only(const HostTree &host, const std::string &name) {
    std::filesystem::permissions(host.path(name), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
}

TEST(KeepPrevious, TheUnpackedFileIsKeptOrBothStayAsTheyWere) {
    SampleHost sample = sample_host();
    const std::string original = fido_file_bytes(sample);
    const std::string packed = packed_fido(sample, sample_kept());
    const std::string last_night = "last night's previous file";
    struct Case {
        const char *name;
        bool kept_before;   // a FIDO.~CG from the night before
        bool other_drive;   // through tmp.cfg
        const char *held;   // a file another node holds open, or null
        const char *locked; // a file made read-only, or null
        int status;
        std::string err;
    } cases[] = {
        {"kept", false, false, nullptr, nullptr, 0, ""},
        {"the night before's replaced", true, false, nullptr, nullptr, 0, ""},
        {"kept through tmp.cfg", true, true, nullptr, nullptr, 0, ""},
        {"the Fido file held", true, false, "C:\\KST\\FIDO.CFG", nullptr, 1,
         "kstpack: cannot replace C:\\KST\\FIDO.CFG: sharing violation; run again later\n"},
        {"the previous file held", true, false, "C:\\KST\\FIDO.~CG", nullptr, 1,
         "kstpack: cannot replace the previous file kept as C:\\KST\\FIDO.~CG: sharing "
         "violation; run again later\n"},
        {"a read-only Fido file", false, false, nullptr, SAMPLE_FIDO_FILE, 1,
         "kstpack: cannot replace C:\\KST\\FIDO.CFG: access denied (read-only: " +
             read_only_hint("C:\\KST\\FIDO.CFG") + " makes it writable); fix this first\n"},
        {"a read-only previous file", true, false, nullptr, PREVIOUS, 1,
         "kstpack: cannot replace the previous file kept as C:\\KST\\FIDO.~CG: access denied "
         "(read-only: " +
             read_only_hint("C:\\KST\\FIDO.~CG") + " makes it writable); fix this first\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HostTree host(sample);
        if (c.kept_before)
            host.tree.write(std::string(SAMPLE_HOST_DIR) + "/" + PREVIOUS, last_night);
        if (c.locked) make_read_only(host, c.locked);
        std::unique_ptr<HeldFile> holder;
        if (c.held) {
            holder = std::make_unique<HeldFile>(host, c.held, MODE_READ_DENY_WRITE);
            ASSERT_TRUE(holder->held()) << holder->answer();
        }
        std::string log = host.tree.at("kst.log");
        RunResult r = run_kstpack(host, std::vector<std::string>{"--keep-previous", "--log", log},
                                  c.other_drive ? from_other_drive(host)
                                                : std::map<std::string, std::string>{});
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, run_output(sample_removals()));
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(host.exists("FIDO.$CG"));
        if (c.status == 0) {
            EXPECT_EQ(host.read(SAMPLE_FIDO_FILE), packed);
            EXPECT_EQ(host.read(PREVIOUS), original) << "the night can be undone";
            std::string text = host_text(read_file(log));
            EXPECT_NE(text.find(" kstpack: kept the previous file as C:\\KST\\FIDO.~CG\n"),
                      std::string::npos)
                << text;
        } else {
            EXPECT_EQ(host.read(SAMPLE_FIDO_FILE), original);
            if (c.kept_before)
                EXPECT_EQ(host.read(PREVIOUS), last_night);
            else
                EXPECT_FALSE(host.exists(PREVIOUS));
        }
    }
}

// A run that removes nothing (a second one in the night, or one after a
// recovery) leaves the night's previous file, the one to undo to.
TEST(KeepPrevious, ASecondRunThatRemovesNothingKeepsTheNightsUndo) {
    SampleHost sample = sample_host();
    HostTree host(sample);
    for (int night = 0; night < 2; ++night)
        EXPECT_EQ(run_kstpack(host, std::vector<std::string>{"--keep-previous"}).status, 0);
    EXPECT_EQ(host.read(SAMPLE_FIDO_FILE), packed_fido(sample, sample_kept()));
    EXPECT_EQ(host.read(PREVIOUS), fido_file_bytes(sample));
}

// The dry run answers as the real run and keeps the tree as it found it.
TEST(KeepPrevious, TheDryRunSaysItAndChangesNothing) {
    SampleHost sample = sample_host();
    HostTree real(sample), dry(sample);
    RunResult r = run_kstpack(real, std::vector<std::string>{"--keep-previous", "-v"});
    RunResult d = run_kstpack(dry, std::vector<std::string>{"--keep-previous", "-v", "-n"});
    EXPECT_EQ(d.status, r.status);
    EXPECT_EQ(d.out, r.out);
    EXPECT_EQ(dry_run_err_as_real(d), r.err);
    EXPECT_NE(r.err.find("kstpack: kept the previous file as C:\\KST\\FIDO.~CG\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(dry.read(SAMPLE_FIDO_FILE), fido_file_bytes(sample));
    EXPECT_FALSE(dry.exists(PREVIOUS));
}

} // namespace
