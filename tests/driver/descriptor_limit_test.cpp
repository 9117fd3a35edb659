// SPDX-License-Identifier: MIT
// The real program under a low limit of open files (ulimit -n), from the
// lowest limit at which it starts to the first at which it packs: each run
// packs, or fails with "too many open files" (or, when a node holds the Fido
// file, with the sharing violation that stops the replacement). None may take
// a search it could not make for a missing file, say nothing was due, or
// delete the Fido file it then cannot replace.
#include <gtest/gtest.h>

#include <optional>

#include "driver_support.h"

namespace {

constexpr unsigned MODE_READ_DENY_NONE = 0x40;
constexpr int LIMIT_MAX = 32; // far above what a pack needs

RunResult run_with_file_limit(const HostTree &host, int limit) {
    RunOptions options;
    options.cwd = host.dir();
    options.env["KSTPACK_DRIVE_C"] = host.tree.path();
    options.unset = {"KSTPACK_FAIL", "KSTPACK_FAIL_LOG"};
    return run_program("/bin/sh",
                       {"-c", "ulimit -n \"$1\" && shift && exec \"$@\"", "sh",
                        std::to_string(limit), KSTPACK_BINARY},
                       options);
}

bool did_not_start(const RunResult &r) {
    return r.status == 127 &&
           r.err.find("error while loading shared libraries") != std::string::npos;
}

// Every "kstpack:" line of stderr gives the reason expected.
void expect_reasons(const std::string &err, const std::vector<std::string> &reasons) {
    for (size_t start = 0, end; (end = err.find('\n', start)) != std::string::npos;
         start = end + 1) {
        std::string line = err.substr(start, end - start);
        // The fatal exit's own texts, prefixed, carry no reason of their own.
        if (line.rfind("kstpack: ", 0) != 0 || line.find(": ", 9) == std::string::npos) continue;
        bool expected = false;
        for (const std::string &reason : reasons)
            expected = expected || line.find(": " + reason) != std::string::npos;
        EXPECT_TRUE(expected) << line;
    }
}

} // namespace

TEST(DescriptorLimit, EachLimitPacksOrFailsWithItsReason) {
    SampleHost sample = sample_host();
    const std::string original = fido_file_bytes(sample);
    const std::string packed = packed_fido(sample, sample_kept());
    int started = 0;
    bool packed_once = false;
    for (int limit = 1; limit <= LIMIT_MAX && !packed_once; ++limit) {
        for (bool node_holds_it : {false, true}) {
            HostTree host(sample);
            std::optional<HeldFile> node;
            if (node_holds_it) {
                node.emplace(host, SAMPLE_FIDO_PATH, MODE_READ_DENY_NONE);
                ASSERT_TRUE(node->held()) << node->answer();
            }
            RunResult r = run_with_file_limit(host, limit);
            SCOPED_TRACE("ulimit -n " + std::to_string(limit) +
                         (node_holds_it ? " with a node holding the Fido file" : "") + ": " +
                         std::to_string(r.status) + " " + r.err);
            if (did_not_start(r)) {
                EXPECT_EQ(started, 0) << "a higher limit started already";
                EXPECT_EQ(host.read(SAMPLE_FIDO_FILE), original);
                continue;
            }
            ++started;
            ASSERT_TRUE(host.exists(SAMPLE_FIDO_FILE));
            std::string fido = host.read(SAMPLE_FIDO_FILE);
            if (r.status == 0) {
                EXPECT_FALSE(node_holds_it) << "the held file was replaced";
                EXPECT_EQ(fido, packed) << "status 0 without the pack";
                EXPECT_EQ(r.err, "");
                packed_once = true;
                continue;
            }
            EXPECT_EQ(fido, original);
            EXPECT_FALSE(host.exists("FIDO.$CG"));
            if (r.status == 99) {
                // The fatal exit of a conference file that could not be opened.
                EXPECT_NE(r.err.find("Unable to open"), std::string::npos);
                expect_reasons(r.err, {"too many open files"});
            } else {
                EXPECT_EQ(r.status, 1);
                EXPECT_NE(r.err.find("kstpack: "), std::string::npos);
                if (node_holds_it)
                    expect_reasons(r.err, {"too many open files", "sharing violation"});
                else
                    expect_reasons(r.err, {"too many open files"});
            }
        }
    }
    EXPECT_GT(started, 0);
    EXPECT_TRUE(packed_once) << "no limit up to " << LIMIT_MAX << " packed";
}
