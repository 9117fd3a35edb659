// SPDX-License-Identifier: MIT
// The pack run in this process with every one of its DOS calls failed in
// turn: whatever fails, the Fido file is whole (original or packed, or missing
// only with the complete packed copy beside it), no handle is left open, and
// the result and the stderr line tell the truth.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

#include "driver/fido_pack.h"
#include "driver_support.h"
#include "filelayer/file_ops.h"
#include "platform/dos_file.h"
#include "platform/seams.h"
#include "support/host_calls.h"
#include "support/scratch_host.h"

namespace {

class PackInProcess : public ::testing::Test {
  protected:
    void SetUp() override {
        host_ = std::make_unique<HostTree>(sample_);
        scratch_.emplace(host_->dir(), DriveMap{{'C', host_->tree.path()}});
        set_variable("KSTPACK_FAIL_LOG", log_path());
        FileError = {};
    }
    void TearDown() override {
        unset_variable("KSTPACK_FAIL_LOG");
        scratch_.reset();
    }

    std::string log_path() const { return host_->tree.at("fail.log"); }

    // The current directory as drive D: too, another drive than the Fido
    // file's: the pack then goes through tmp.cfg and the copy into place,
    // where on drive C: it writes the copy beside the Fido file at once.
    void use_other_drive() {
        scratch_.reset();
        scratch_.emplace(host_->dir(), DriveMap{{'C', host_->tree.path()}, {'D', host_->dir()}});
    }

    // Puts the host's files back as before any pack.
    void restore_tree() {
        std::error_code ignored;
        for (const char *name : {"tmp.cfg", "FIDO.$CG", SAMPLE_FIDO_FILE})
            std::filesystem::remove(host_->path(name), ignored);
        std::filesystem::remove(log_path(), ignored);
        write_sample_host(host_->tree.path(), sample_);
    }

    // The pack as the program runs it on the sample host, read as the
    // program reads it; when a service is given, its call nth from the start
    // of the pack fails with code (injected_ tells whether one did).
    int16_t pack(DosService service = SVC_COUNT, uint32_t nth = 0, uint16_t code = 0) {
        HostStore store;
        if (service != SVC_COUNT) platform_fail_call(service, nth, code);
        int16_t result = store.pack();
        injected_ = platform_injected() > 0;
        platform_fail_reset();
        return result;
    }

    static bool no_handle_open() {
        for (int h = 0; h < FILE_HANDLE_SLOTS; ++h)
            if (OpenNameTable[h][0] != '\0') return false;
        return true;
    }

    // Fails call n, n = 1, 2, ... of the service until a pack injects
    // nothing, checking each pack; returns the number of packs with a failure.
    int sweep(DosService service, uint16_t code) {
        const std::string original = fido_file_bytes(sample_);
        const std::string packed = packed_fido(sample_, sample_kept());
        for (uint32_t n = 1;; ++n) {
            restore_tree();
            platform_fail_reset();
            testing::internal::CaptureStderr();
            testing::internal::CaptureStdout();
            int16_t result = pack(service, n, code);
            std::string out = testing::internal::GetCapturedStdout();
            std::string err = testing::internal::GetCapturedStderr();
            bool injected = injected_;
            std::string hit = read_file(log_path());
            SCOPED_TRACE("call " + std::to_string(n) + " failed: " + hit + err);
            EXPECT_TRUE(no_handle_open());
            if (!injected) {
                EXPECT_EQ(result, 0);
                EXPECT_EQ(host_->read(SAMPLE_FIDO_FILE), packed);
                return static_cast<int>(n - 1);
            }

            bool fido_there = host_->exists(SAMPLE_FIDO_FILE);
            std::string fido = host_->read(SAMPLE_FIDO_FILE);
            if (result == 0) {
                // Only a failed existence test can make the pack look not due.
                if (fido == original)
                    EXPECT_EQ(hit.substr(0, 11), "find_first ");
                else
                    EXPECT_EQ(fido, packed);
                EXPECT_FALSE(host_->exists("FIDO.$CG"));
                continue;
            }
            EXPECT_EQ(result, -1);
            EXPECT_EQ(err.rfind("kstpack: ", 0), 0u);
            EXPECT_EQ(err.find('\n'), err.size() - 1); // exactly one line
            if (fido_there) {
                EXPECT_EQ(fido, original);
                EXPECT_FALSE(host_->exists("FIDO.$CG"));
            } else {
                // Only between the delete and the rename: the copy is whole,
                // and the next pack puts it in place.
                EXPECT_NE(err.find("kept as C:\\KST\\FIDO.$CG"), std::string::npos);
                EXPECT_EQ(host_->read("FIDO.$CG"), packed);
                testing::internal::CaptureStderr();
                testing::internal::CaptureStdout();
                EXPECT_EQ(pack(), 0);
                testing::internal::GetCapturedStdout();
                EXPECT_NE(testing::internal::GetCapturedStderr().find("recovered"),
                          std::string::npos);
                EXPECT_EQ(host_->read(SAMPLE_FIDO_FILE), packed);
            }
        }
    }

    SampleHost sample_ = sample_host();
    bool injected_ = false;
    std::unique_ptr<HostTree> host_;
    std::optional<ScratchHost> scratch_;
};

// Each sweep on both ways into place: the copy written beside the Fido file
// at once, and tmp.cfg copied there from another drive.
TEST_F(PackInProcess, EveryCallFailedInTurnLeavesTheFileWhole) {
    for (bool other_drive : {false, true}) {
        SCOPED_TRACE(other_drive ? "through tmp.cfg" : "beside the Fido file");
        if (other_drive) use_other_drive();
        EXPECT_GT(sweep(SVC_ANY, DOSERR_WRITE_FAULT), 20);
        EXPECT_GT(sweep(SVC_ANY, DOSERR_ACCESS_DENIED), 20);
    }
}

TEST_F(PackInProcess, EveryWriteCutShortLeavesTheFileWhole) {
    EXPECT_GT(sweep(SVC_WRITE, INJECT_SHORT_WRITE), 0);
    use_other_drive();
    EXPECT_GT(sweep(SVC_WRITE, INJECT_SHORT_WRITE), 1);
}

TEST_F(PackInProcess, ATransientSharingViolationIsRetriedOrReported) {
    // Opens, reads and writes retry it; delete and rename report it.
    EXPECT_GT(sweep(SVC_ANY, DOSERR_SHARING_VIOLATION), 20);
    use_other_drive();
    EXPECT_GT(sweep(SVC_ANY, DOSERR_SHARING_VIOLATION), 20);
}

TEST_F(PackInProcess, ASecondPackInTheSameDirectoryFindsTmpCfgTaken) {
    host_->tree.write(std::string(SAMPLE_HOST_DIR) + "/tmp.cfg", "");
    HeldFile other_pack(*host_, "tmp.cfg", 0x12); // read-write, deny all
    ASSERT_TRUE(other_pack.held()) << other_pack.answer();
    // On the Fido file's drive the pack never needs tmp.cfg, and leaves the
    // other's alone.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_EQ(pack(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), run_output(sample_removals()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(host_->read(SAMPLE_FIDO_FILE), packed_fido(sample_, sample_kept()));
    EXPECT_TRUE(host_->exists("tmp.cfg"));
    EXPECT_TRUE(no_handle_open());

    // From another drive it is refused, the Fido file as it was. The other
    // pack's tmp.cfg stays where it is, held.
    write_sample_host(host_->tree.path(), sample_);
    use_other_drive();
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_EQ(pack(), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), run_output());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "kstpack: cannot create tmp.cfg: sharing violation; run again later\n");
    EXPECT_EQ(host_->read(SAMPLE_FIDO_FILE), fido_file_bytes(sample_));
    EXPECT_TRUE(no_handle_open());
}

} // namespace

namespace {

TEST_F(PackInProcess, AFidoFileANodeHoldsForWritingIsNotOpened) {
    HeldFile node(*host_, SAMPLE_FIDO_PATH, 0x42); // read-write, deny none
    ASSERT_TRUE(node.held()) << node.answer();
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_EQ(pack(), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), run_output());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "kstpack: cannot open C:\\KST\\FIDO.CFG: sharing violation; run again later\n");
    EXPECT_EQ(host_->read(SAMPLE_FIDO_FILE), fido_file_bytes(sample_));
    EXPECT_FALSE(host_->exists("tmp.cfg"));
    EXPECT_TRUE(no_handle_open());
}

} // namespace
