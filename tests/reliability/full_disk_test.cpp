// SPDX-License-Identifier: MIT
// The pack on a real full disk: the host's tree on a small tmpfs that this
// test mounts (in a mount namespace of its own, so nothing outlives it),
// sized so that tmp.cfg, or else FIDO.$CG beside it, cannot be written
// whole. The Fido file must stay as it was, the status and stderr say why,
// and once there is room again the next run packs.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include "reliability_support.h"

namespace {

constexpr unsigned long PAGE = 4096;

// 100 Fido conferences, each with one record to keep, and 320 records to
// drop: the packed file is a quarter of the original.
TreeShape big_drop_shape(void) {
    SampleHost host;
    for (int n = 0; n < 100; ++n)
        host.conferences.push_back({"ECHO " + std::to_string(n), true});
    for (int i = 0; i < 420; ++i)
        host.fido_records.push_back(
            {static_cast<uint16_t>(i < 100 ? i : 100 + i % 50), "AREA " + std::to_string(i)});
    host.fido_trailer = "TRAILER\r\n";
    return TreeShape{"big-drop", host, false, ""};
}

unsigned long pages_for(size_t bytes) {
    return (bytes + PAGE - 1) / PAGE;
}

// A tmpfs mounted on a directory of the test's own, in a private mount
// namespace; empty reason when it is there.
class SmallDisk {
  public:
    explicit SmallDisk(const std::string &where) : where_(where) {
        if (unshare(CLONE_NEWNS) != 0) {
            reason_ = std::string("no mount namespace: ") + strerror(errno);
            return;
        }
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            reason_ = std::string("mounts cannot be made private: ") + strerror(errno);
            return;
        }
        if (mount("tmpfs", where.c_str(), "tmpfs", 0, "size=4m") != 0) {
            reason_ = std::string("tmpfs cannot be mounted: ") + strerror(errno);
            return;
        }
        mounted_ = true;
    }
    ~SmallDisk() {
        if (mounted_) umount2(where_.c_str(), MNT_DETACH);
    }
    const std::string &reason() const { return reason_; }
    unsigned long used_pages() const {
        struct statvfs st;
        if (statvfs(where_.c_str(), &st) != 0) return 0;
        return static_cast<unsigned long>(st.f_blocks - st.f_bfree) * st.f_frsize / PAGE;
    }
    // Leaves free_pages of room beyond what the files take now.
    bool leave_free(unsigned long free_pages) const {
        std::string size = "size=" + std::to_string((used_pages() + free_pages) * PAGE);
        return mount(nullptr, where_.c_str(), nullptr, MS_REMOUNT, size.c_str()) == 0;
    }

  private:
    std::string where_;
    std::string reason_;
    bool mounted_ = false;
};

struct DiskCase {
    const char *what;
    bool via_tmp_cfg; // run from another drive (see through_tmp_cfg)
    // Free pages past the tree: too few for the packed data, or room for
    // tmp.cfg and not for FIDO.$CG beside it.
    unsigned long (*free_pages)(size_t packed_bytes);
    const char *stderr_line;
};

const DiskCase CASES[] = {
    {"FIDO.$CG written beside the Fido file cannot be written whole", false,
     [](size_t packed) { return pages_for(packed) / 2; },
     "kstpack: cannot write C:\\KST\\FIDO.$CG: disk full; fix this first\n"},
    {"tmp.cfg cannot be written whole", true, [](size_t packed) { return pages_for(packed) / 2; },
     "kstpack: cannot write tmp.cfg: disk full; fix this first\n"},
    {"FIDO.$CG copied from tmp.cfg cannot be written whole", true,
     [](size_t packed) { return pages_for(packed) + pages_for(packed) / 2; },
     "kstpack: cannot write C:\\KST\\FIDO.$CG: disk full; fix this first\n"},
};

TEST(FullDisk, ThePackStopsWithTheFidoFileWholeAndTheNextRunPacks) {
    for (const DiskCase &c : CASES) {
        TreeShape shape = c.via_tmp_cfg ? through_tmp_cfg(big_drop_shape()) : big_drop_shape();
        SCOPED_TRACE(c.what);
        TempTree scratch;
        scratch.mkdir("disk");
        SmallDisk disk(scratch.at("disk"));
        if (!disk.reason().empty()) GTEST_SKIP() << disk.reason() << ": full disk not tried";
        ShapedTree tree(shape, scratch.at("disk"));
        size_t packed = tree.packed_fido().size();
        ASSERT_LT(pages_for(packed) * 2, pages_for(tree.original_fido().size()));
        ASSERT_TRUE(disk.leave_free(c.free_pages(packed)));

        RunResult run = run_kstpack_on(tree);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.stderr_line);
        EXPECT_EQ(judge_run(tree, run), "");
        std::map<std::string, std::string> now = tree.entries();
        EXPECT_EQ(now["FIDO.CFG"], tree.original_fido());
        EXPECT_EQ(now.count("FIDO.$CG"), 0u);

        ASSERT_TRUE(disk.leave_free(3 * pages_for(packed)));
        RunResult again = run_kstpack_on(tree);
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(judge_clean_end(tree), "");
    }
}

} // namespace
