// SPDX-License-Identifier: MIT
// The dry run of the DOS file services: the same script of calls runs once
// for real and once dry on two equal trees; every answer must be the same,
// and the dry tree must be left exactly as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/dos_file.h"
#include "platform/seams.h"
#include "support/scratch_host.h"
#include "support/temp_tree.h"
#include "support/tree_snapshot.h"

namespace {

// One call: the service, its DOS path(s) or handle slot, and a number (mode,
// attribute, count, offset) or bytes to write. A seek's b is its origin.
struct Step {
    Step(std::string op_, std::string a_, std::string b_ = "", long n_ = 0)
        : op(std::move(op_)), a(std::move(a_)), b(std::move(b_)), n(n_) {}
    std::string op;
    std::string a;
    std::string b;
    long n;
};

void fill(const TempTree &tree) {
    tree.write("FIDO.CFG", "fido data");
    tree.write("KSTPACK.$$$", "stale copy");
    tree.write("DATA.BIN", "0123456789");
    tree.write("OLD.TXT", "old text");
    tree.write("lower.txt", "lower case name");
    tree.write("RO.TXT", "read only");
    tree.write("SUB/INNER.TXT", "inner");
    chmod(tree.at("RO.TXT").c_str(), 0444);
}

std::string error_text() {
    DosExtendedError e;
    dos_get_extended_error(&e);
    return "error " + std::to_string(e.code) + "/" + std::to_string(e.error_class) + "/" +
           std::to_string(e.action) + "/" + std::to_string(e.locus);
}

// Runs the steps in tree; one answer line per step. Handles are kept in
// slots named by the step's a (opens, creates) and used by name.
std::vector<std::string> run_script(const TempTree &tree, bool dry,
                                    const std::vector<Step> &steps) {
    ScratchHost scratch(tree.path(), {{'T', tree.path()}});
    EXPECT_EQ(dos_set_dry_run(dry), 0);

    std::vector<std::string> answers;
    std::vector<std::pair<std::string, int16_t>> slots;
    auto slot = [&](const std::string &name) -> int16_t {
        for (auto it = slots.rbegin(); it != slots.rend(); ++it)
            if (it->first == name) return it->second; // the latest of that name
        return int16_t(-1);
    };
    uint8_t dta[DOS_FIND_RECORD_SIZE];
    dos_set_dta(dta);
    for (const Step &s : steps) {
        std::string answer = s.op + " " + s.a + " " + s.b + ": ";
        long r = 0;
        std::string got;
        if (s.op == "create" || s.op == "create_new" || s.op == "open") {
            // slot name, then the path after '='
            std::string name = s.a.substr(0, s.a.find('='));
            std::string path = s.a.substr(s.a.find('=') + 1);
            r = s.op == "create"       ? dos_create(path.c_str(), static_cast<uint16_t>(s.n))
                : s.op == "create_new" ? dos_create_new(path.c_str(), static_cast<uint16_t>(s.n))
                                       : dos_open(path.c_str(), static_cast<uint8_t>(s.n));
            if (r >= 0) slots.emplace_back(name, static_cast<int16_t>(r));
            if (r >= 0) r = 0; // handle numbers may differ; that they opened may not
        } else if (s.op == "close") {
            r = dos_close(slot(s.a));
        } else if (s.op == "dup") {
            r = dos_dup(slot(s.b));
            if (r >= 0) slots.emplace_back(s.a, static_cast<int16_t>(r)), r = 0;
        } else if (s.op == "write") {
            r = dos_write(slot(s.a), s.b.data(), static_cast<uint16_t>(s.b.size()));
        } else if (s.op == "read") {
            char buffer[256];
            r = dos_read(slot(s.a), buffer, static_cast<uint16_t>(s.n));
            if (r > 0) got.assign(buffer, static_cast<size_t>(r));
        } else if (s.op == "seek") {
            r = dos_seek(slot(s.a), static_cast<int32_t>(s.n),
                         static_cast<uint8_t>(std::stoi(s.b)));
        } else if (s.op == "copy_perms") { // onto slot a from path b
            r = dos_copy_permissions(s.b.c_str(), slot(s.a));
        } else if (s.op == "set_time") {
            r = dos_set_file_time(slot(s.a), 0x5A21, static_cast<uint16_t>(s.n));
        } else if (s.op == "get_time") {
            uint16_t time = 0, date = 0;
            r = dos_get_file_time(slot(s.a), &time, &date);
            // Files the script made or wrote are dated now; only set dates compare.
            if (r == 0 && time == 0x5A21) got = std::to_string(date);
        } else if (s.op == "delete") {
            r = dos_delete(s.a.c_str());
        } else if (s.op == "rename") {
            r = dos_rename(s.a.c_str(), s.b.c_str());
        } else if (s.op == "get_attr") {
            uint16_t attributes = 0;
            r = dos_get_attributes(s.a.c_str(), &attributes);
            if (r == 0) got = std::to_string(attributes);
        } else if (s.op == "set_attr") {
            r = dos_set_attributes(s.a.c_str(), static_cast<uint16_t>(s.n));
        } else if (s.op == "find") {
            r = dos_find_first(s.a.c_str(), static_cast<uint16_t>(s.n));
            if (r == 0) {
                uint32_t size = dta[26] | dta[27] << 8 | dta[28] << 16 | uint32_t(dta[29]) << 24;
                got = std::string(reinterpret_cast<char *>(dta + 30)) + " attr " +
                      std::to_string(dta[21]) + " size " + std::to_string(size);
            }
        } else {
            ADD_FAILURE() << "no such step " << s.op;
        }
        answer += r < 0 ? error_text() : std::to_string(r) + (got.empty() ? "" : " " + got);
        answers.push_back(answer);
    }
    return answers;
}

void expect_same_answers(const std::vector<Step> &steps,
                         void (*prepare)(const TempTree &) = nullptr) {
    TempTree real_tree, dry_tree;
    fill(real_tree);
    fill(dry_tree);
    if (prepare) prepare(real_tree), prepare(dry_tree);
    std::string before = tree_snapshot(dry_tree.path());
    std::vector<std::string> real = run_script(real_tree, false, steps);
    std::vector<std::string> dry = run_script(dry_tree, true, steps);
    ASSERT_EQ(real.size(), dry.size());
    for (size_t i = 0; i < real.size(); ++i)
        EXPECT_EQ(dry[i], real[i]) << "step " << i;
    EXPECT_EQ(tree_snapshot(dry_tree.path()), before);
    EXPECT_NE(tree_snapshot(real_tree.path()), before) << "the script changed nothing";
}

// While it lives, the process acts as nobody when the tests run as root, who
// may write into any directory; the trees made meanwhile are nobody's.
class OrdinaryUser {
  public:
    OrdinaryUser() : was_root_(geteuid() == 0) {
        if (!was_root_) return;
        EXPECT_EQ(setegid(NOBODY), 0);
        EXPECT_EQ(seteuid(NOBODY), 0);
    }
    ~OrdinaryUser() {
        if (!was_root_) return;
        EXPECT_EQ(seteuid(0), 0);
        EXPECT_EQ(setegid(0), 0);
    }
    OrdinaryUser(const OrdinaryUser &) = delete;
    OrdinaryUser &operator=(const OrdinaryUser &) = delete;

  private:
    static constexpr uid_t NOBODY = 65534;
    bool was_root_;
};

void lock_sub_directory(const TempTree &tree) {
    chmod(tree.at("SUB").c_str(), 0555);
}

} // namespace

TEST(DryRun, ThePacksReplacementAnswersAsOnTheDisk) {
    expect_same_answers({
        // a stale copy beside the file is removed, then the packed data is
        // written, copied with its date and put in place
        {"rename", "KSTPACK.$$$", "FIDO.CFG"},
        {"delete", "KSTPACK.$$$"},
        {"find", "KSTPACK.$$$", "", 0x17},
        {"open", "k=KSTPACK.$$$", "", 0x40},
        {"delete", "KSTPACK.$$$"},
        {"create", "t=tmp.cfg", "", 0},
        {"close", "t"},
        {"open", "t=TMP.CFG", "", 0x12},
        {"open", "t2=TMP.CFG", "", 0x40}, // the other open denies all
        {"create", "t2=TMP.CFG", "", 0},
        {"write", "t", "packed data"},
        {"seek", "t", "2", 0},
        {"write", "t", "PA"},
        {"close", "t"},
        {"find", "TMP.CFG", "", 0x17},
        {"open", "in=TMP.CFG", "", 0x20},
        {"open", "in2=TMP.CFG", "", 0x20},
        {"open", "in3=TMP.CFG", "", 0x42},
        {"open", "in4=TMP.CFG", "", 0x00},
        {"close", "in2"},
        {"delete", "TMP.CFG"}, // held in a sharing mode
        {"set_attr", "TMP.CFG", "", 0x20},
        {"open", "f=T:\\FIDO.CFG", "", 0x20},
        {"open", "f2=FIDO.CFG", "", 0x12}, // the input denies writing
        {"create", "out=T:KSTPACK.$$$", "", 0},
        {"read", "in", "", 100},
        {"write", "out", "PAcked data"},
        {"set_time", "out", "", 0x4A21},
        {"close", "in"},
        {"set_attr", "KSTPACK.$$$", "", 0x20},
        {"get_attr", "kstpack.$$$"},
        {"delete", "FIDO.CFG"}, // still open
        {"close", "f"},
        {"delete", "FIDO.CFG"},
        {"find", "FIDO.CFG", "", 0x17},
        {"rename", "KSTPACK.$$$", "FIDO.CFG"},
        {"close", "out"},
        {"delete", "TMP.CFG"},
        {"find", "TMP.CFG", "", 0x17},
        {"open", "f=fido.cfg", "", 0x20},
        {"read", "f", "", 100},
        {"get_time", "f"},
        {"get_attr", "FIDO.CFG"},
        {"find", "*.CFG", "", 0x17},
        {"find", "*.*", "", 0x17},
        {"close", "f"},
    });
}

TEST(DryRun, ChangesOfDiskFilesAndRefusalsAnswerAsOnTheDisk) {
    expect_same_answers({
        // a disk file written through two handles, then cut
        {"open", "d=DATA.BIN", "", 0x42},
        {"dup", "d2", "d"},
        {"seek", "d", "0", 4},
        {"write", "d", "XY"},
        {"delete", "DATA.BIN"}, // its own sharing-mode open stands in the way
        {"rename", "DATA.BIN", "DATA.OLD"},
        {"set_attr", "DATA.BIN", "", 0x01},
        {"seek", "d2", "0", 0},
        {"read", "d2", "", 100},
        {"open", "e=DATA.BIN", "", 0x40},
        {"read", "e", "", 100},
        {"seek", "d", "1", 5},
        {"write", "d", ""},
        {"seek", "d", "2", 0},
        {"close", "d"},
        {"close", "d2"},
        {"close", "e"},
        {"find", "DATA.BIN", "", 0},
        // a create over a disk file empties it
        {"create", "o=OLD.TXT", "", 0},
        {"read", "o", "", 100},
        {"write", "o", "new"},
        {"seek", "o", "0", 20},
        {"write", "o", "!"},
        {"seek", "o", "0", 0},
        {"read", "o", "", 100},
        {"close", "o"},
        // read-only holds, on the disk and in the overlay
        {"delete", "RO.TXT"},
        {"open", "r=RO.TXT", "", 0x02},
        {"rename", "RO.TXT", "RW.TXT"},
        {"create", "n=NEW.TXT", "", 0x01},
        {"close", "n"},
        {"open", "n=NEW.TXT", "", 0x01},
        {"delete", "NEW.TXT"},
        {"set_attr", "NEW.TXT", "", 0},
        {"delete", "NEW.TXT"},
        {"set_attr", "RO.TXT", "", 0x20},
        {"open", "r=ro.txt", "", 0x02},
        {"write", "r", "writable"},
        {"close", "r"},
        {"rename", "RO.TXT", "SUB\\RW.TXT"},
        {"open", "r=T:\\SUB\\rw.txt", "", 0x00},
        {"read", "r", "", 100},
        {"close", "r"},
        {"find", "SUB\\*.*", "", 0x17},
        {"find", "RO.TXT", "", 0x17},
        // names: case, a disk name in lower case, missing directories
        {"open", "l=LOWER.TXT", "", 0x00},
        {"close", "l"},
        {"rename", "LOWER.TXT", "lower.txt"},
        {"rename", "lower.txt", "UPPER.TXT"},
        {"find", "LOWER.TXT", "", 0},
        {"find", "upper.txt", "", 0},
        {"create", "x=NODIR\\X.TXT", "", 0},
        {"delete", "NODIR\\X.TXT"},
        {"delete", "SUB"},
        {"set_attr", "SUB", "", 0x10},
        {"open", "q=Q:\\X.TXT", "", 0},
        {"rename", "DATA.BIN", "Q:\\DATA.BIN"},
        // deleted while open in compatibility mode, then read on
        {"open", "i=SUB\\INNER.TXT", "", 0x00},
        {"delete", "SUB\\INNER.TXT"},
        {"open", "i2=SUB\\INNER.TXT", "", 0x00},
        {"read", "i", "", 100},
        {"close", "i"},
        {"create", "i=SUB\\INNER.TXT", "", 0},
        {"find", "SUB\\INNER.TXT", "", 0},
        {"close", "i"},
    });
}

TEST(DryRun, CreateNewMeetsTheDiskAndTheRunsOwnFiles) {
    expect_same_answers({
        {"create_new", "f=FIDO.CFG", "", 0},     // on the disk
        {"create_new", "l=LOWER.TXT", "", 0},    // on the disk in another case
        {"create_new", "s=SUB", "", 0},          // a directory
        {"create_new", "b=NODIR\\B.TXT", "", 0}, // no such directory
        {"create_new", "v=VOL.TXT", "", 0x08},   // not a file's attribute
        {"create_new", "n=NEW.TXT", "", 0},
        {"write", "n", "fresh"},
        {"seek", "n", "0", 0},
        {"read", "n", "", 100},
        {"create_new", "n2=new.txt", "", 0}, // the run's own file, still open
        {"close", "n"},
        {"create_new", "n2=NEW.TXT", "", 0},
        {"open", "n=NEW.TXT", "", 0x00},
        {"read", "n", "", 100},
        {"close", "n"},
        // once the disk's entry is deleted or renamed away the name is free
        {"delete", "OLD.TXT"},
        {"create_new", "o=OLD.TXT", "", 0},
        {"write", "o", "new old"},
        {"close", "o"},
        {"rename", "DATA.BIN", "DATA.OLD"},
        {"create_new", "d=DATA.OLD", "", 0},
        {"create_new", "d=DATA.BIN", "", 0x01},
        {"close", "d"},
        {"get_attr", "DATA.BIN"},
        {"open", "o=OLD.TXT", "", 0x00},
        {"read", "o", "", 100},
        {"close", "o"},
    });
}

// Every pair of open modes DOS knows, on a file the run made and on one it
// made read-only: the overlay's own files share as the disk's files do.
TEST(DryRun, TheRunsOwnFilesShareAsTheDisksFilesDo) {
    std::vector<Step> steps = {
        {"create", "s=S.DAT", "", 0},
        {"write", "s", "shared"},
        {"close", "s"},
        {"create", "r=R.DAT", "", DOS_ATTR_READONLY},
        {"close", "r"},
    };
    for (const char *file : {"S.DAT", "R.DAT"}) {
        for (int held = 0; held < 15; ++held) {
            for (int wanted = 0; wanted < 15; ++wanted) {
                // access 0 to 2 in each of the five sharing modes
                long held_mode = (held / 3) << 4 | held % 3;
                long wanted_mode = (wanted / 3) << 4 | wanted % 3;
                steps.push_back({"open", std::string("h=") + file, "", held_mode});
                steps.push_back({"open", std::string("w=") + file, "", wanted_mode});
                steps.push_back({"close", "w"});
                steps.push_back({"close", "h"});
            }
        }
    }
    expect_same_answers(steps);
}

TEST(DryRun, InjectedFailuresStillComeThroughTheSeam) {
    TempTree tree;
    fill(tree);
    std::string before = tree_snapshot(tree.path());
    {
        ScratchHost scratch(tree.path());
        ASSERT_EQ(dos_set_dry_run(true), 0);
        int16_t handle = dos_create("NEW.TXT", 0);
        ASSERT_GT(handle, 4);
        platform_fail_call(SVC_WRITE, 1, INJECT_SHORT_WRITE);
        EXPECT_EQ(dos_write(handle, "12345678", 8), 4);
        platform_fail_call(SVC_RENAME, 1, DOSERR_ACCESS_DENIED);
        EXPECT_EQ(dos_rename("NEW.TXT", "OTHER.TXT"), -1);
        EXPECT_EQ(dos_seek(handle, 0, DOS_SEEK_END), 4);
    }
    EXPECT_EQ(tree_snapshot(tree.path()), before);
}

// The disk is asked whether each change would be allowed: in a directory the
// user may not write, nothing is created, deleted or renamed, dry or not,
// while a file of it may still be cut, written and given attributes.
TEST(DryRun, ADirectoryTheUserMayNotWriteRefusesAsOnTheDisk) {
    OrdinaryUser user;
    expect_same_answers(
        {
            {"create", "n=SUB\\NEW.TXT", "", 0},
            {"create_new", "n=SUB\\NEW.TXT", "", 0},
            {"create", "i=SUB\\INNER.TXT", "", 0},
            {"write", "i", "cut"},
            {"close", "i"},
            {"rename", "SUB\\INNER.TXT", "SUB\\OTHER.TXT"},
            {"rename", "SUB\\INNER.TXT", "INNER.TXT"},
            {"rename", "DATA.BIN", "SUB\\DATA.BIN"},
            {"delete", "SUB\\INNER.TXT"},
            {"set_attr", "SUB\\INNER.TXT", "", 0x01},
            {"open", "i=SUB\\INNER.TXT", "", 0x02},
            {"find", "SUB\\*.*", "", 0x17},
            {"create", "t=TOP.TXT", "", 0},
            {"close", "t"},
            {"rename", "TOP.TXT", "SUB\\TOP.TXT"},
            {"delete", "TOP.TXT"},
        },
        lock_sub_directory);
}

namespace {

// DATA.BIN made root's, when an ordinary user runs the script as root's
// stand-in (the real user stays root, so the effective one may return).
void give_data_to_root(const TempTree &tree) {
    uid_t user = geteuid();
    if (getuid() != 0 || user == 0) return;
    EXPECT_EQ(seteuid(0), 0);
    EXPECT_EQ(chown(tree.at("DATA.BIN").c_str(), 0, 0), 0);
    EXPECT_EQ(seteuid(user), 0);
}

} // namespace

// Giving a file of the run another file's owner and permissions: refused
// for a file of another user unless the run is root's, allowed for the
// user's own, dry as on the disk.
TEST(DryRun, CopyingPermissionsAnswersAsOnTheDisk) {
    OrdinaryUser user;
    expect_same_answers(
        {
            {"create_new", "c=COPY.TXT", "", 0},
            {"copy_perms", "c", "DATA.BIN"},
            {"create", "m=MINE.TXT", "", 0},
            {"close", "m"},
            {"copy_perms", "c", "MINE.TXT"},
            {"copy_perms", "c", "NONE.TXT"},
            {"close", "c"},
        },
        give_data_to_root);
}

// The overlay's room is bounded (so it is on DOS): a run that outgrows it is
// told "insufficient memory", never a full disk, and the disk stays as it was.
TEST(DryRun, OutgrowingTheOverlaySaysInsufficientMemory) {
    TempTree tree;
    fill(tree);
    std::string before = tree_snapshot(tree.path());
    auto expect_memory_error = [](const char *what) {
        DosExtendedError e;
        dos_get_extended_error(&e);
        EXPECT_EQ(e.code, DOSERR_INSUFFICIENT_MEMORY) << what;
    };
    {
        ScratchHost scratch(tree.path());
        ASSERT_EQ(dos_set_dry_run(true), 0);
        int16_t handle = dos_create("BIG.DAT", 0);
        ASSERT_GT(handle, 4);
        static const std::string block(32768, 'x');
        int32_t written = 0;
        int32_t n;
        while ((n = dos_write(handle, block.data(), static_cast<uint16_t>(block.size()))) > 0)
            written += n;
        EXPECT_EQ(n, -1);
        expect_memory_error("a file too big");
        EXPECT_GT(written, 1 << 20);
        EXPECT_EQ(dos_seek(handle, 0, DOS_SEEK_END), written);
        EXPECT_EQ(dos_close(handle), 0);

        int16_t result = 0;
        for (int i = 0; i < 200 && result == 0; ++i) {
            // Appended rather than a literal in front of a temporary, which
            // g++ 12 at -O3 takes for an overlapping copy (-Wrestrict).
            std::string name = "N";
            name += std::to_string(i);
            name += ".TXT";
            result = dos_create(name.c_str(), 0);
            if (result > 0) result = dos_close(result);
        }
        EXPECT_EQ(result, -1);
        expect_memory_error("too many files");
    }
    EXPECT_EQ(tree_snapshot(tree.path()), before);
}

// A disk file opened for writing only is taken in whole at its first write,
// and its handle still may not read.
TEST(DryRun, AWriteOnlyOpenKeepsWhatItDoesNotWrite) {
    expect_same_answers({
        {"open", "w=DATA.BIN", "", 0x01},
        {"seek", "w", "0", 2},
        {"write", "w", "AB"},
        {"read", "w", "", 100},
        {"close", "w"},
        {"open", "r=DATA.BIN", "", 0x00},
        {"read", "r", "", 100},
        {"close", "r"},
    });
}
