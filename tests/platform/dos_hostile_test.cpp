// SPDX-License-Identifier: MIT
// What DOS cannot meet and the Linux services therefore refuse: symbolic
// links as names, files with several links to be written, FIFOs and devices,
// files past 2 GiB, directories the user may not search, names DOS forbids;
// where paths without a drive start; and a create that fails after making
// its file.
#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "dos_test_fixture.h"
#include "platform/dos_system.h"

namespace {

// "ok", or the code and refusal of the failure, e.g. "5 link".
std::string outcome(int32_t result) {
    if (result >= 0) return "ok";
    const char *reasons[] = {"", " link", " links", " special", " large"};
    uint8_t refusal = dos_get_refusal();
    DosExtendedError e;
    dos_get_extended_error(&e);
    return std::to_string(e.code) + (refusal < 5 ? reasons[refusal] : " ?");
}

int32_t open_and_close(const char *path, uint8_t mode) {
    int16_t h = dos_open(path, mode);
    if (h >= 0) dos_close(h);
    return h;
}

int32_t create_and_close(const char *path, bool create_new = false) {
    int16_t h = create_new ? dos_create_new(path, 0) : dos_create(path, 0);
    if (h >= 0) dos_close(h);
    return h;
}

} // namespace

// Every service that names a file refuses a name that is a symbolic link,
// wherever it points, in a real run and in a dry run alike; the file it
// points at is left as it was.
TEST_F(DosTest, NoServiceGoesThroughASymbolicLinkAsTheName) {
    TempTree outside;
    outside.write("TARGET", "outside data");
    tree.write("INSIDE", "inside data");
    ASSERT_EQ(symlink(outside.at("TARGET").c_str(), tree.at("OUT.LNK").c_str()), 0);
    ASSERT_EQ(symlink(tree.at("INSIDE").c_str(), tree.at("IN.LNK").c_str()), 0);
    ASSERT_EQ(symlink(outside.at("MISSING").c_str(), tree.at("LOOSE.LNK").c_str()), 0);
    uint16_t attributes;
    const std::function<int32_t(const char *)> services[] = {
        [](const char *p) { return open_and_close(p, 0x20); },
        [](const char *p) { return open_and_close(p, 0x12); },
        [](const char *p) { return create_and_close(p); },
        [](const char *p) { return create_and_close(p, true); },
        [](const char *p) { return int32_t(dos_delete(p)); },
        [](const char *p) { return int32_t(dos_rename(p, "NEW.TXT")); },
        [](const char *p) { return int32_t(dos_rename("INSIDE", p)); },
        [](const char *p) { return int32_t(dos_set_attributes(p, DOS_ATTR_READONLY)); },
        [&](const char *p) { return int32_t(dos_get_attributes(p, &attributes)); },
    };
    for (bool dry : {false, true}) {
        ASSERT_EQ(dos_set_dry_run(dry), 0);
        for (const char *link : {"OUT.LNK", "in.lnk", "T:\\LOOSE.LNK"}) {
            for (size_t s = 0; s < std::size(services); ++s) {
                EXPECT_EQ(outcome(services[s](link)), "5 link")
                    << link << ", service " << s << (dry ? ", dry" : "");
            }
        }
    }
    ASSERT_EQ(dos_set_dry_run(false), 0);
    EXPECT_EQ(outside.read("TARGET"), "outside data");
    EXPECT_EQ(tree.read("INSIDE"), "inside data");
    EXPECT_FALSE(outside.exists("MISSING"));
    EXPECT_FALSE(tree.exists("NEW.TXT"));
    struct stat st;
    EXPECT_EQ(stat(outside.at("TARGET").c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IWUSR);
}

TEST_F(DosTest, LinksAmongTheDirectoriesAreFollowed) {
    TempTree elsewhere;
    elsewhere.write("DATA/F.TXT", "through a directory link");
    ASSERT_EQ(symlink(elsewhere.at("DATA").c_str(), tree.at("LINKED").c_str()), 0);
    int16_t h = dos_open("T:\\LINKED\\F.TXT", 0x40);
    ASSERT_GE(h, 0);
    char buffer[32];
    EXPECT_EQ(dos_read(h, buffer, sizeof buffer), 24);
    dos_close(h);
    EXPECT_EQ(outcome(create_and_close("T:\\LINKED\\NEW.TXT")), "ok");
    EXPECT_TRUE(elsewhere.exists("DATA/NEW.TXT"));
    // A change of directory follows a link as its last name too.
    EXPECT_EQ(dos_change_directory("T:\\LINKED"), 0);
    EXPECT_EQ(outcome(open_and_close("F.TXT", 0x40)), "ok");
}

// A file with a second name elsewhere is read but never written or cut: an
// open for writing is let through (the host's conference files are opened
// so and only read), but every write through it is refused, as is a create
// over it and a rename of it.
TEST_F(DosTest, AFileWithSeveralLinksIsNeverWritten) {
    TempTree outside;
    outside.write("TARGET", "outside data");
    ASSERT_EQ(link(outside.at("TARGET").c_str(), tree.at("TMP.CFG").c_str()), 0);
    for (bool dry : {false, true}) {
        SCOPED_TRACE(dry ? "dry run" : "real run");
        ASSERT_EQ(dos_set_dry_run(dry), 0);
        EXPECT_EQ(outcome(open_and_close("TMP.CFG", 0x20)), "ok");
        for (uint8_t mode : {uint8_t(0x12), uint8_t(0x41), uint8_t(0x42)}) {
            int16_t h = dos_open("TMP.CFG", mode);
            ASSERT_GE(h, 0) << outcome(h);
            char buffer[8];
            if (mode != 0x41) {
                EXPECT_EQ(dos_read(h, buffer, 7), 7);
            }
            EXPECT_EQ(outcome(dos_write(h, "changed", 7)), "5 links");
            EXPECT_EQ(outcome(dos_write(h, "", 0)), "5 links"); // a cut
            EXPECT_EQ(dos_close(h), 0);
        }
        EXPECT_EQ(outcome(create_and_close("TMP.CFG")), "5 links");
        // Nor is it given a name of the tree's: the link renamed over a
        // missing Fido file would bring the outside bytes in.
        EXPECT_EQ(outcome(dos_rename("TMP.CFG", "FIDO.CFG")), "5 links");
    }
    ASSERT_EQ(dos_set_dry_run(false), 0);
    EXPECT_EQ(outside.read("TARGET"), "outside data");
    EXPECT_TRUE(tree.exists("TMP.CFG"));
    EXPECT_FALSE(tree.exists("FIDO.CFG"));
}

// Only regular files are opened, and the open never waits: a FIFO without a
// writer would hold it forever.
TEST_F(DosTest, FifosAndDevicesAreRefusedWithoutWaiting) {
    ASSERT_EQ(mkfifo(tree.at("FIFO.CFG").c_str(), 0666), 0);
    ASSERT_EQ(symlink("/dev/zero", tree.at("ZERO.CFG").c_str()), 0);
    for (bool dry : {false, true}) {
        ASSERT_EQ(dos_set_dry_run(dry), 0);
        EXPECT_EQ(outcome(open_and_close("FIFO.CFG", 0x20)), "5 special");
        EXPECT_EQ(outcome(open_and_close("FIFO.CFG", 0x42)), "5 special");
        EXPECT_EQ(outcome(create_and_close("FIFO.CFG")), "5 special");
        EXPECT_EQ(outcome(open_and_close("ZERO.CFG", 0x20)), "5 link");
    }
    ASSERT_EQ(dos_set_dry_run(false), 0);
    struct stat st;
    EXPECT_EQ(lstat(tree.at("FIFO.CFG").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    unsetenv("KSTPACK_DRIVE_T"); // so that a rooted path starts at the Linux root
    EXPECT_EQ(outcome(open_and_close("\\DEV\\FULL", 0x41)), "5 special");
}

// Signed 32-bit positions address 2 GiB less a byte: a larger file is
// refused at its open, and no write takes a file past that.
TEST_F(DosTest, FilesPastTwoGiBAreRefusedAndNeverMade) {
    const off_t limit = 0x7FFFFFFF;
    int fd = open(tree.at("BIG.CFG").c_str(), O_CREAT | O_WRONLY, 0666);
    ASSERT_GE(fd, 0);
    bool sparse = ftruncate(fd, limit + 1) == 0;
    close(fd);
    if (!sparse) GTEST_SKIP() << "the file system takes no file past 2 GiB";
    EXPECT_EQ(outcome(open_and_close("BIG.CFG", 0x20)), "5 large");
    ASSERT_EQ(truncate(tree.at("BIG.CFG").c_str(), limit - 1), 0);
    int16_t h = dos_open("BIG.CFG", 0x12);
    ASSERT_GE(h, 0);
    EXPECT_EQ(dos_seek(h, 0, DOS_SEEK_END), limit - 1);
    // As on a full disk, the write comes up short and is no error.
    EXPECT_EQ(dos_write(h, "abc", 3), 1);
    EXPECT_EQ(dos_write(h, "abc", 3), 0);
    // Grown past that by another program, it ends there for a read too.
    ASSERT_EQ(truncate(tree.at("BIG.CFG").c_str(), limit + 10), 0);
    char buffer[8];
    EXPECT_EQ(dos_seek(h, limit - 2, DOS_SEEK_SET), limit - 2);
    EXPECT_EQ(dos_read(h, buffer, sizeof buffer), 2);
    EXPECT_EQ(dos_read(h, buffer, sizeof buffer), 0);
    ASSERT_EQ(truncate(tree.at("BIG.CFG").c_str(), limit), 0);
    dos_close(h);
    struct stat st;
    ASSERT_EQ(stat(tree.at("BIG.CFG").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, limit);
}

// Permission refused is access denied, never "not found". Root passes every
// permission check, so as root the test takes another user's identity.
TEST_F(DosTest, ADirectoryTheUserMayNotSearchIsAccessDenied) {
    tree.write("SHUT/FIDO.CFG", "fido");
    tree.write("BLIND/FIDO.CFG", "fido");
    ASSERT_EQ(chmod(tree.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(tree.at("SHUT").c_str(), 0), 0);     // neither read nor search
    ASSERT_EQ(chmod(tree.at("BLIND").c_str(), 0444), 0); // read but not search
    bool as_root = geteuid() == 0;
    if (as_root) {
        ASSERT_EQ(seteuid(65534), 0);
    }
    std::string outcomes;
    for (const char *dir : {"SHUT", "BLIND"}) {
        std::string file = std::string(dir) + "\\FIDO.CFG";
        outcomes += outcome(dos_find_first(file.c_str(), 0)) + " ";
        outcomes += outcome(open_and_close(file.c_str(), 0x20)) + " ";
        outcomes += outcome(create_and_close((std::string(dir) + "\\NEW").c_str())) + "; ";
    }
    if (as_root) {
        ASSERT_EQ(seteuid(0), 0);
    }
    chmod(tree.at("SHUT").c_str(), 0755);
    chmod(tree.at("BLIND").c_str(), 0755);
    EXPECT_EQ(outcomes, "5 5 5; 5 5 5; ");
}

// Names DOS refuses are refused by every service with DOS's code; long
// names are cut to 8.3 in open and create as in find first.
TEST_F(DosTest, NamesAreTakenAsDosTakesThem) {
    tree.write("CNAMES.@@@", "main");
    uint16_t attributes;
    // A second dot in the last name is not found (2), as MS-DOS 4.00 answers.
    EXPECT_EQ(outcome(open_and_close("A.B.C", 0x40)), "2");
    EXPECT_EQ(outcome(create_and_close("A.B.C")), "2");
    for (const char *bad : {".@@@", "CNAMES\n.@@@", "CNAMES\r.ADD", "A+B", "A B"}) {
        EXPECT_EQ(outcome(create_and_close(bad)), "3") << bad;
        EXPECT_EQ(outcome(open_and_close(bad, 0x40)), "3") << bad;
        EXPECT_EQ(outcome(dos_delete(bad)), "3") << bad;
        EXPECT_EQ(outcome(dos_get_attributes(bad, &attributes)), "3") << bad;
        EXPECT_EQ(outcome(dos_find_first(bad, 0)), "3") << bad;
        EXPECT_EQ(outcome(dos_rename("CNAMES.@@@", bad)), "3") << bad;
    }
    EXPECT_EQ(outcome(create_and_close("CNAMESXYZ.ADDX")), "ok");
    EXPECT_TRUE(tree.exists("CNAMESXY.ADD"));
    EXPECT_EQ(outcome(open_and_close("CNAMES.@@@@", 0x40)), "ok");
    EXPECT_EQ(outcome(dos_find_first("FIDOCFGXY.CFG", 0)), "18");
    tree.write("FIDOCFGX.CFG", "fido");
    EXPECT_EQ(outcome(dos_find_first("FIDOCFGXY.CFG", 0)), "ok");
    EXPECT_EQ(outcome(open_and_close("FIDOCFGXY.CFG", 0x40)), "ok");
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(tree.path()))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"CNAMES.@@@", "CNAMESXY.ADD", "FIDOCFGX.CFG"}));
}

// Paths without a drive are on the current drive: the mapped drive whose
// directory holds the current directory, the deepest of several. ".."
// climbs no higher than the drive's directory.
TEST_F(DosTest, PathsWithoutADriveStayOnTheCurrentDrive) {
    tree.write("F.TXT", "T root");
    tree.write("C/F.TXT", "C root");
    tree.write("C/KST/F.TXT", "C:\\KST");
    tree.write("C/KST/SUB/F.TXT", "C:\\KST\\SUB");
    ScratchHost on_c(tree.at("C/KST/SUB"), {{'C', tree.at("C")}});
    auto contents = [](const char *path) {
        int16_t h = dos_open(path, 0x40);
        if (h < 0) return outcome(h);
        char buffer[32];
        int32_t n = dos_read(h, buffer, sizeof buffer);
        dos_close(h);
        return std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0);
    };
    struct Case {
        const char *path;
        const char *contents;
    } cases[] = {
        {"F.TXT", "C:\\KST\\SUB"},
        {"\\KST\\F.TXT", "C:\\KST"}, // on C:, the deeper of the two drives
        {"\\F.TXT", "C root"},
        {"..\\..\\..\\..\\F.TXT", "C root"},
        {"C:..\\..\\..\\F.TXT", "C root"},
        {"C:..\\F.TXT", "C:\\KST"},
        {"T:F.TXT", "C:\\KST\\SUB"}, // T:'s current directory is the same
        {"T:\\..\\F.TXT", "T root"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(contents(c.path), c.contents) << c.path;
    // On no mapped drive, a rooted path starts at the Linux root.
    unsetenv("KSTPACK_DRIVE_C");
    unsetenv("KSTPACK_DRIVE_T");
    std::string rooted = tree.at("C/KST/F.TXT");
    for (char &c : rooted)
        if (c == '/') c = '\\';
    EXPECT_EQ(contents(rooted.c_str()), "C:\\KST");
    EXPECT_EQ(contents("..\\F.TXT"), "C:\\KST");
}

// A create that fails once its file is there (its lock or its truncate)
// removes the file it made, and leaves one that was there before.
TEST_F(DosTest, AFailedCreateRemovesWhatItMade) {
    tree.write("OLD.CFG", "old data");
    struct Case {
        const char *path;
        bool create_new;
        bool existed;
    } cases[] = {
        {"NEW.CFG", false, false},
        {"KSTPACK.$$$", true, false},
        {"OLD.CFG", false, true},
    };
    for (const Case &c : cases) {
        platform_fail_after_create(DOSERR_SHARING_VIOLATION);
        EXPECT_EQ(outcome(create_and_close(c.path, c.create_new)), "32") << c.path;
        EXPECT_EQ(tree.exists(c.path), c.existed) << c.path;
    }
    EXPECT_EQ(tree.read("OLD.CFG"), "old data");
    EXPECT_EQ(outcome(create_and_close("NEW.CFG")), "ok"); // armed for one create only
}
