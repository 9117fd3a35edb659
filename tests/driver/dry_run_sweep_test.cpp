// SPDX-License-Identifier: MIT
// The pack in this process, real on one tree and dry on an equal one, with
// each of its DOS calls failed in turn: both give the same result and
// output, the dry tree stays as it was, and what the dry run sees through
// the file services afterwards is what the real run left on its disk.
#include <gtest/gtest.h>

#include <cstdlib>

#include "driver/fido_pack.h"
#include "driver_support.h"
#include "filelayer/file_ops.h"
#include "platform/dos_file.h"
#include "platform/seams.h"
#include "support/scratch_host.h"
#include "support/tree_snapshot.h"

namespace {

struct PackOutcome {
    int16_t result;
    std::string out;
    std::string err;
    bool injected;
    std::string files; // the host's files as the file services show them
};

// A file's find record and bytes, read through the file services, or why
// not. Date and time are left out: the two runs write at moments that need
// not fall into one 2-second step (the platform's tests compare set dates).
std::string seen(const std::string &path) {
    uint8_t dta[DOS_FIND_RECORD_SIZE];
    dos_set_dta(dta);
    if (dos_find_first(path.c_str(), 0x17) != 0) return path + ": not found\n";
    std::string record(reinterpret_cast<char *>(dta + 21), DOS_FIND_RECORD_SIZE - 21);
    record.replace(1, 4, "    ");
    int16_t handle = dos_open(path.c_str(), 0x40);
    if (handle < 0) return path + ": found, not opened\n";
    std::string bytes;
    char block[4096];
    for (int32_t n; (n = dos_read(handle, block, sizeof block)) > 0;)
        bytes.append(block, static_cast<size_t>(n));
    dos_close(handle);
    return path + ": " + record + " " + bytes + "\n";
}

PackOutcome pack_on(const HostTree &host, bool dry, DosService service, uint32_t nth,
                    uint16_t code) {
    ScratchHost scratch(host.dir(), {{'C', host.tree.path()}});
    FileError = {};
    EXPECT_EQ(dos_set_dry_run(dry), 0);

    PackOutcome outcome;
    {
        HostStore store;
        platform_fail_call(service, nth, code);
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        outcome.result = store.pack();
        outcome.out = testing::internal::GetCapturedStdout();
        outcome.err = testing::internal::GetCapturedStderr();
        outcome.injected = platform_injected() > 0;
        platform_fail_reset();
    }
    outcome.files = seen("C:\\KST\\FIDO.CFG") + seen("C:\\KST\\FIDO.$CG") + seen("TMP.CFG");
    return outcome;
}

// Fails call n = 1, 2, ... of the service in both runs until one injects
// nothing; the number of runs with a failure.
int sweep(DosService service, uint16_t code) {
    SampleHost sample = sample_host();
    for (uint32_t n = 1;; ++n) {
        HostTree real_host(sample), dry_host(sample);
        std::string before = tree_snapshot(dry_host.tree.path());
        PackOutcome real = pack_on(real_host, false, service, n, code);
        PackOutcome dry = pack_on(dry_host, true, service, n, code);
        SCOPED_TRACE("call " + std::to_string(n) + " failed: " + real.err);
        EXPECT_EQ(dry.injected, real.injected);
        EXPECT_EQ(dry.result, real.result);
        EXPECT_EQ(dry.out, real.out);
        EXPECT_EQ(dry.err, real.err);
        EXPECT_EQ(dry.files, real.files);
        EXPECT_EQ(tree_snapshot(dry_host.tree.path()), before);
        if (!real.injected || testing::Test::HasFailure()) return static_cast<int>(n - 1);
    }
}

} // namespace

TEST(DryRunSweep, EveryCallFailedInTurnAnswersAsTheRealPack) {
    EXPECT_GT(sweep(SVC_ANY, DOSERR_WRITE_FAULT), 20);
    EXPECT_GT(sweep(SVC_ANY, DOSERR_ACCESS_DENIED), 20);
    EXPECT_GT(sweep(SVC_WRITE, INJECT_SHORT_WRITE), 1);
}
