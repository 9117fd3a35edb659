// SPDX-License-Identifier: MIT
// Sharing modes between opens, with a real second process holding the file:
// the conflict table, delete, rename and attribute changes of a file held
// open, a refused create that cuts nothing, and markers that outlive other
// closes but not their process.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "dos_test_fixture.h"
#include "platform/linux/dos_host.h"

namespace {

constexpr uint8_t R = 0x00, W = 0x01, RW = 0x02;
constexpr uint8_t COMPAT = 0x00, DENY_ALL = 0x10, DENY_WRITE = 0x20, DENY_READ = 0x30,
                  DENY_NONE = 0x40;

// A child process that holds a file open until it is let go.
struct Holder {
    pid_t pid = -1;
    int release_fd = -1;
    int16_t handle = -1; // what the child's open answered

    // Opens path in mode in a new process and waits for its answer.
    void start(const char *path, uint8_t mode) {
        int answer[2], release[2];
        ASSERT_EQ(pipe(answer), 0);
        ASSERT_EQ(pipe(release), 0);
        pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(answer[0]);
            close(release[1]);
            int16_t h = dos_open(path, mode);
            char byte;
            bool ok = write(answer[1], &h, sizeof h) == sizeof h;
            ok = read(release[0], &byte, 1) >= 0 && ok; // until the parent lets go
            _exit(ok ? 0 : 1);
        }
        close(answer[1]);
        close(release[0]);
        release_fd = release[1];
        ASSERT_EQ(read(answer[0], &handle, sizeof handle), ssize_t(sizeof handle));
        close(answer[0]);
    }
    // Lets the child end, closing nothing first: its markers die with it.
    void stop() {
        if (pid <= 0) return;
        close(release_fd);
        int status;
        waitpid(pid, &status, 0);
        pid = -1;
    }
    ~Holder() { stop(); }
};

struct ModePair {
    uint8_t held;
    uint8_t wanted;
    bool allowed;
    bool read_only_file;
};

// Whether an open in the mode wanted succeeds while another open holds the
// file in the mode held, as SHARE decides it.
const ModePair MODE_PAIRS[] = {
    {COMPAT | R, COMPAT | RW, true, false}, // compatibility with compatibility
    {COMPAT | RW, COMPAT | R, true, false},
    {COMPAT | R, DENY_NONE | R, false, false}, // compatibility counts as deny all
    {DENY_NONE | R, COMPAT | R, false, false},
    {DENY_WRITE | R, COMPAT | R, false, false},
    {DENY_WRITE | R, DENY_WRITE | R, true, false},
    {DENY_NONE | RW, DENY_WRITE | R, false, false}, // the existing open writes
    {DENY_NONE | R, DENY_WRITE | R, true, false},
    {DENY_ALL | R, DENY_NONE | R, false, false},
    {DENY_NONE | R, DENY_ALL | R, false, false},
    {DENY_NONE | R, DENY_NONE | RW, true, false},
    {DENY_NONE | RW, DENY_NONE | RW, true, false},
    {DENY_READ | W, DENY_READ | W, true, false},
    {DENY_READ | W, DENY_NONE | R, false, false},
    {DENY_READ | R, DENY_NONE | W, true, false},
    {DENY_WRITE | R, DENY_NONE | W, false, false},
    {DENY_WRITE | RW, DENY_READ | R, false, false},
    {DENY_NONE | W, DENY_WRITE | R, false, false},
    {DENY_NONE | W, DENY_READ | W, true, false},
    // Reading a read-only file in compatibility mode only denies writing.
    {COMPAT | R, DENY_WRITE | R, true, true},
    {COMPAT | R, DENY_NONE | R, true, true},
    {DENY_WRITE | R, COMPAT | R, true, true},
    {DENY_NONE | R, COMPAT | R, true, true},
    {DENY_ALL | R, COMPAT | R, false, true},
    {COMPAT | R, DENY_READ | R, false, true},
};

std::string describe(const ModePair &p) {
    char text[64];
    snprintf(text, sizeof text, "held %02Xh, wanted %02Xh%s", p.held, p.wanted,
             p.read_only_file ? ", read-only file" : "");
    return text;
}

} // namespace

class DosShareTest : public DosTest {
  protected:
    void SetUp() override {
        DosTest::SetUp();
        tree.write("SHARED.DAT", "data");
        tree.write("RO.DAT", "data");
        ASSERT_EQ(dos_set_attributes("RO.DAT", DOS_ATTR_READONLY), 0);
    }
};

TEST_F(DosShareTest, ModesConflictBetweenProcessesAsShareDecides) {
    for (const ModePair &p : MODE_PAIRS) {
        const char *path = p.read_only_file ? "RO.DAT" : "SHARED.DAT";
        Holder child;
        child.start(path, p.held);
        ASSERT_GE(child.handle, 0) << describe(p);
        int16_t h = dos_open(path, p.wanted);
        EXPECT_EQ(h >= 0, p.allowed) << describe(p);
        if (h < 0) {
            EXPECT_EQ(triple(last_error()), "32/10/2/2") << describe(p);
        } else {
            dos_close(h);
        }
    }
}

TEST_F(DosShareTest, ModesConflictWithinOneProcessToo) {
    for (const ModePair &p : MODE_PAIRS) {
        const char *path = p.read_only_file ? "RO.DAT" : "SHARED.DAT";
        int16_t held = dos_open(path, p.held);
        ASSERT_GE(held, 0) << describe(p);
        int16_t h = dos_open(path, p.wanted);
        EXPECT_EQ(h >= 0, p.allowed) << describe(p);
        if (h >= 0) dos_close(h);
        dos_close(held);
    }
}

TEST_F(DosShareTest, AFileAnotherProcessHoldsCannotBeDeletedRenamedOrChanged) {
    Holder child;
    child.start("SHARED.DAT", COMPAT | R);
    ASSERT_GE(child.handle, 0);
    EXPECT_EQ(dos_delete("SHARED.DAT"), -1);
    EXPECT_EQ(triple(last_error()), "32/10/2/2");
    EXPECT_EQ(dos_rename("SHARED.DAT", "MOVED.DAT"), -1);
    EXPECT_EQ(last_error().code, DOSERR_SHARING_VIOLATION);
    EXPECT_EQ(dos_set_attributes("SHARED.DAT", DOS_ATTR_ARCHIVE), -1);
    EXPECT_EQ(last_error().code, DOSERR_SHARING_VIOLATION);
    uint16_t attributes;
    EXPECT_EQ(dos_get_attributes("SHARED.DAT", &attributes), 0);
    EXPECT_EQ(tree.read("SHARED.DAT"), "data");
    EXPECT_FALSE(tree.exists("MOVED.DAT"));

    // Its process's end takes its open along.
    child.stop();
    EXPECT_EQ(dos_rename("SHARED.DAT", "MOVED.DAT"), 0);
    EXPECT_EQ(dos_delete("MOVED.DAT"), 0);
}

// SHARE lets a process rename, delete or change the attributes of a file
// that only it holds open, in compatibility mode, and closes those handles
// first: each of them, duplicates included, is an invalid handle afterwards,
// while a handle of another file stays open.
TEST_F(DosShareTest, ANameOperationOnOwnCompatibilityOpensClosesThem) {
    struct Case {
        const char *what;
        int16_t (*operation)(void);
    } cases[] = {
        {"rename", [] { return dos_rename("SHARED.DAT", "MOVED.DAT"); }},
        {"set attributes", [] { return dos_set_attributes("SHARED.DAT", DOS_ATTR_ARCHIVE); }},
        {"delete", [] { return dos_delete("SHARED.DAT"); }},
    };
    for (const Case &c : cases) {
        tree.write("SHARED.DAT", "data");
        tree.write("OTHER.DAT", "other");
        int16_t h = dos_open("SHARED.DAT", COMPAT | RW);
        int16_t again = dos_open("SHARED.DAT", COMPAT | R);
        int16_t copy = dos_dup(h);
        int16_t other = dos_open("OTHER.DAT", COMPAT | R);
        ASSERT_TRUE(h >= 0 && again >= 0 && copy >= 0 && other >= 0) << c.what;
        EXPECT_EQ(c.operation(), 0) << c.what;
        char byte;
        EXPECT_EQ(dos_read(again, &byte, 1), -1) << c.what;
        EXPECT_EQ(last_error().code, DOSERR_INVALID_HANDLE) << c.what;
        EXPECT_EQ(dos_write(h, "x", 1), -1) << c.what;
        EXPECT_EQ(dos_commit(copy), -1) << c.what;
        EXPECT_EQ(last_error().code, DOSERR_INVALID_HANDLE) << c.what;
        for (int16_t closed : {h, again, copy})
            EXPECT_EQ(dos_close(closed), -1) << c.what;
        EXPECT_EQ(dos_read(other, &byte, 1), 1) << c.what;
        EXPECT_EQ(dos_close(other), 0) << c.what;
        // The handles were given back: a new open takes the lowest again.
        int16_t reopened = dos_open("OTHER.DAT", COMPAT | R);
        EXPECT_EQ(reopened, std::min({h, again, copy, other})) << c.what;
        dos_close(reopened);
        dos_delete("MOVED.DAT");
    }
}

TEST_F(DosShareTest, ASharingModeOpenEvenOnesOwnStopsNameOperations) {
    int16_t h = dos_open("SHARED.DAT", DENY_NONE | R);
    ASSERT_GE(h, 0);
    EXPECT_EQ(dos_delete("SHARED.DAT"), -1);
    EXPECT_EQ(last_error().code, DOSERR_SHARING_VIOLATION);
    EXPECT_EQ(dos_rename("SHARED.DAT", "MOVED.DAT"), -1);
    dos_close(h);
    EXPECT_EQ(dos_delete("SHARED.DAT"), 0);
}

TEST_F(DosShareTest, ARefusedCreateCutsNothing) {
    // A create opens in compatibility mode, which no sharing-mode open admits.
    for (int held : {DENY_WRITE | R, DENY_NONE | R, DENY_NONE | RW}) {
        Holder child;
        child.start("SHARED.DAT", static_cast<uint8_t>(held));
        ASSERT_GE(child.handle, 0);
        EXPECT_EQ(dos_create("shared.dat", 0), -1) << held;
        EXPECT_EQ(last_error().code, DOSERR_SHARING_VIOLATION) << held;
        EXPECT_EQ(tree.read("SHARED.DAT"), "data") << held;
    }
}

TEST_F(DosShareTest, AnOpenKeepsItsModeWhenOtherHandlesOfTheFileClose) {
    int16_t first = dos_open("SHARED.DAT", DENY_WRITE | R);
    int16_t second = dos_open("SHARED.DAT", DENY_WRITE | R);
    int16_t copy = dos_dup(first);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    ASSERT_GE(copy, 0);
    dos_close(second);
    dos_close(copy);
    Holder child;
    child.start("SHARED.DAT", DENY_NONE | RW);
    EXPECT_EQ(child.handle, -1);
    child.stop();
    dos_close(first);
    child.start("SHARED.DAT", DENY_NONE | RW);
    EXPECT_GE(child.handle, 0);
}

TEST_F(DosShareTest, AFileSystemWithoutTheLocksIsUsedUnguardedAndSaysSo) {
    struct {
        int host_errno;
        bool unguarded; // else the open fails with its DOS code
        uint16_t code;
    } cases[] = {
        {EINVAL, true, 0},
        {EOPNOTSUPP, true, 0},
        {ENOSYS, true, 0},
        {ENOLCK, false, 36}, // a full lock table is a failure, as SHARE's
        {ENOMEM, false, DOSERR_INSUFFICIENT_MEMORY},
        {0, false, 0}, // the real locks
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.host_errno);
        platform_refuse_share_locks(c.host_errno);
        int16_t first = dos_open("SHARED.DAT", DENY_ALL | RW);
        int16_t second = dos_open("SHARED.DAT", DENY_ALL | RW);
        if (c.code != 0) {
            EXPECT_EQ(first, -1);
            EXPECT_EQ(last_error().code, c.code);
        } else {
            EXPECT_GE(first, 0);
            // Without the locks, nothing keeps the second open out.
            EXPECT_EQ(second >= 0, c.unguarded);
        }
        EXPECT_EQ(dos_sharing_unguarded(), c.unguarded);
        for (int16_t h : {first, second})
            if (h >= 0) dos_close(h);
    }
    // A delete whose guard cannot be taken does not happen.
    platform_refuse_share_locks(ENOLCK);
    EXPECT_EQ(dos_delete("SHARED.DAT"), -1);
    EXPECT_EQ(last_error().code, 36);
    platform_refuse_share_locks(0);
    EXPECT_EQ(dos_delete("SHARED.DAT"), 0);
    EXPECT_FALSE(dos_sharing_unguarded());
}

// A delete or rename is one step, as on DOS: while one stands between its
// check and its act, another of the same file is refused rather than let
// through to act on a name the first may already have given to a new file.
TEST_F(DosShareTest, ANameOperationUnderWayRefusesAnotherOfTheFile) {
    std::string path = tree.path() + "/SHARED.DAT";
    int guard = -1;
    ASSERT_EQ(share_guard(path.c_str(), &guard), 0);
    ASSERT_GE(guard, 0);
    EXPECT_EQ(dos_delete("SHARED.DAT"), -1);
    EXPECT_EQ(last_error().code, DOSERR_SHARING_VIOLATION);
    EXPECT_EQ(dos_rename("SHARED.DAT", "MOVED.DAT"), -1);
    EXPECT_EQ(last_error().code, DOSERR_SHARING_VIOLATION);
    EXPECT_EQ(tree.read("SHARED.DAT"), "data");
    share_release(guard);
    EXPECT_EQ(dos_delete("SHARED.DAT"), 0);
}

// A failed create removes the file it made only while the name still holds
// that file: one another process has put under the name meanwhile stays.
TEST_F(DosShareTest, AFailedCreateRemovesItsOwnFileOnly) {
    std::string path = tree.path() + "/SHARED.DAT";
    int made = open(path.c_str(), O_RDONLY);
    ASSERT_GE(made, 0);
    ASSERT_EQ(rename(path.c_str(), (tree.path() + "/MOVED.DAT").c_str()), 0);
    tree.write("SHARED.DAT", "another's");
    share_remove_made(made, path.c_str());
    close(made);
    EXPECT_EQ(tree.read("SHARED.DAT"), "another's");
    EXPECT_EQ(tree.read("MOVED.DAT"), "data");

    made = open(path.c_str(), O_RDONLY);
    ASSERT_GE(made, 0);
    share_remove_made(made, path.c_str());
    close(made);
    EXPECT_FALSE(tree.exists("SHARED.DAT"));
}
