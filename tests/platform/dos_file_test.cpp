// SPDX-License-Identifier: MIT
// The handle services: transfers and positions, the handle table, the date
// and time through a handle, and DOS's answers for failures.
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <sys/xattr.h>

#include "dos_test_fixture.h"
#include "platform/linux/dos_host.h"

namespace {

// Asks Linux rather than the DOS services, so a test sees what is on disk even while a handle is
// still open. A missing file gives -1, which keeps it apart from an empty one.
int64_t size_of(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

} // namespace

// One handle is followed through its whole life, and each step starts from the position the one
// before it left. Inserting a transfer or a seek in the middle changes the numbers expected
// further down.
TEST_F(DosTest, TransfersAndPositionsThroughSharedHandles) {
    int16_t h = dos_create("data.bin", 0);
    ASSERT_EQ(h, 5); // the first handle after the standard devices
    EXPECT_EQ(dos_write(h, "hello world", 11), 11);
    EXPECT_EQ(dos_seek(h, 6, DOS_SEEK_SET), 6);
    char buf[16] = {};
    EXPECT_EQ(dos_read(h, buf, 5), 5);
    EXPECT_STREQ(buf, "world");
    EXPECT_EQ(dos_read(h, buf, 5), 0); // at the end
    // The file holds 11 bytes, so 5 back from the end is 6, and 2 back from there is 4. An offset
    // may be negative as long as the position it leads to is not.
    EXPECT_EQ(dos_seek(h, -5, DOS_SEEK_END), 6);
    EXPECT_EQ(dos_seek(h, -2, DOS_SEEK_CUR), 4);

    // A duplicate shares the position; closing it leaves the original open.
    int16_t d = dos_dup(h);
    ASSERT_EQ(d, 6);
    // The seek goes through the duplicate and the read through the original, which stood at 4.
    // Getting "hello" from the start therefore shows that both use one position.
    EXPECT_EQ(dos_seek(d, 0, DOS_SEEK_SET), 0);
    EXPECT_EQ(dos_read(h, buf, 5), 5);
    EXPECT_EQ(std::string(buf, 5), "hello");
    EXPECT_EQ(dos_close(d), 0);
    EXPECT_EQ(dos_commit(h), 0);
    EXPECT_EQ(dos_close(h), 0);
    // The file was created as "data.bin" but is found under its upper-case name, the spelling a
    // newly made file gets on the Linux side.
    EXPECT_EQ(tree.read("DATA.BIN"), "hello world");
    // The first close freed the handle, so a second one must fail instead of reporting success
    // again.
    EXPECT_EQ(dos_close(h), -1);
    EXPECT_EQ(last_error().code, DOSERR_INVALID_HANDLE);
}

// In DOS a write of no bytes is a request to set the length, so it must not be skipped as having
// nothing to do.
TEST_F(DosTest, ZeroByteWriteSetsTheLengthToThePosition) {
    int16_t h = dos_create("CUT.BIN", 0);
    ASSERT_GE(h, 0);
    ASSERT_EQ(dos_write(h, "0123456789", 10), 10);
    // The cases run in order on one file of 10 bytes: the first cuts it to 4, the second grows it
    // from 4 to 8, and the last empties it. Growing is covered only because the cut to 4 comes
    // before it.
    struct Case {
        int32_t position;
        int64_t length;
    } cases[] = {{4, 4}, {8, 8}, {0, 0}};
    for (const Case &c : cases) {
        ASSERT_EQ(dos_seek(h, c.position, DOS_SEEK_SET), c.position);
        EXPECT_EQ(dos_write(h, "", 0), 0);
        // The length is taken before the handle is closed, so the change has to reach the Linux
        // file at the write itself.
        EXPECT_EQ(size_of(tree.at("CUT.BIN")), c.length) << c.position;
    }
    dos_close(h);
}

// The five standard devices hold handles 0 to 4, so opens can fill only the rest of the table,
// from 5 up. Mode 0x40 is read access with sharing that denies nothing, which lets the same file
// be opened again and again.
TEST_F(DosTest, TwentyHandlesPerProcess) {
    tree.write("F", "x");
    for (int16_t expected = 5; expected < DOS_MAX_HANDLES; ++expected)
        ASSERT_EQ(dos_open("F", 0x40), expected);
    EXPECT_EQ(dos_open("F", 0x40), -1);
    EXPECT_EQ(triple(last_error()), "4/1/4/1");
    // A duplicate needs a free entry of its own, so it fails on a full table just as an open does,
    // although no further file would be opened.
    EXPECT_EQ(dos_dup(5), -1);
    EXPECT_EQ(last_error().code, DOSERR_TOO_MANY_OPEN_FILES);
    EXPECT_EQ(dos_create("G", 0), -1);
    // A freed handle, a standard one included, is the next one given.
    ASSERT_EQ(dos_close(12), 0);
    EXPECT_EQ(dos_open("F", 0x40), 12);
    // The table is full again after handle 12 was given out, so 3 is the one free entry, and the
    // duplicate has to land below the first ordinary handle.
    ASSERT_EQ(dos_close(3), 0);
    EXPECT_EQ(dos_dup(7), 3);
}

// A write reports the full count as if it had been taken, a read reports the end at once, and a
// seek gives position 0 whatever offset is asked for. Callers can thus treat these handles like
// files without running into an error.
TEST_F(DosTest, StandardDevicesThreeAndFourSwallowOutput) {
    char buf[4];
    EXPECT_EQ(dos_write(4, "abc", 3), 3);
    EXPECT_EQ(dos_read(3, buf, 4), 0);
    EXPECT_EQ(dos_seek(4, 10, DOS_SEEK_SET), 0);
}

// One errno can stand for several DOS errors, so the operation chooses between them. ENOENT is 18
// for a find, path not found for a lookup and file not found for an open. EIO is a write fault
// where the operation changes the disk, and a read fault otherwise. The mapping is called
// directly, since errors such as EIO are hard to bring about on a real file.
TEST_F(DosTest, ErrnoBecomesTheCodeOfTheOperation) {
    struct Case {
        int error_number;
        DosOp op;
        uint16_t code;
    } cases[] = {
        {EIO, DOP_READ, DOSERR_READ_FAULT},
        {EIO, DOP_WRITE, DOSERR_WRITE_FAULT},
        {EIO, DOP_COMMIT, DOSERR_WRITE_FAULT},
        {EIO, DOP_OPEN, DOSERR_READ_FAULT},
        {EIO, DOP_LOOKUP, DOSERR_READ_FAULT},
        {EIO, DOP_DELETE, DOSERR_WRITE_FAULT},
        {EIO, DOP_SET_ATTR, DOSERR_WRITE_FAULT},
        {ENOENT, DOP_FIND, DOSERR_NO_MORE_FILES},
        {ENOENT, DOP_LOOKUP, DOSERR_PATH_NOT_FOUND},
        {ENFILE, DOP_CREATE, DOSERR_TOO_MANY_OPEN_FILES},
        {EMFILE, DOP_LOOKUP, DOSERR_TOO_MANY_OPEN_FILES},
        {ENOMEM, DOP_LOOKUP, DOSERR_INSUFFICIENT_MEMORY},
        {ENOSPC, DOP_WRITE, DOSERR_DISK_FULL},
        {ENOSPC, DOP_CREATE, 82},
        {EEXIST, DOP_RENAME, DOSERR_ACCESS_DENIED},
        {EEXIST, DOP_CREATE, DOSERR_FILE_EXISTS},
        {ENOENT, DOP_OPEN, DOSERR_FILE_NOT_FOUND},
        {ENOTDIR, DOP_OPEN, DOSERR_PATH_NOT_FOUND},
        {EMFILE, DOP_OPEN, DOSERR_TOO_MANY_OPEN_FILES},
        {EROFS, DOP_CREATE, DOSERR_WRITE_PROTECTED},
        {EXDEV, DOP_RENAME, DOSERR_NOT_SAME_DEVICE},
        {EACCES, DOP_DELETE, DOSERR_ACCESS_DENIED},
    };
    for (const Case &c : cases)
        EXPECT_EQ(linux_error_from_errno(c.error_number, c.op), c.code)
            << c.error_number << " in " << int(c.op);
}

// Each failure with the code, class, action and locus DOS gives it.
TEST_F(DosTest, FailuresGiveDosAnswers) {
    // These files are shared by all the cases below, so no case may succeed in changing one: a
    // rename or delete that went through would alter the answers of the cases after it.
    tree.write("FILE.TXT", "text");
    tree.write("OTHER.TXT", "text");
    tree.mkdir("DIR");
    tree.write("RO.TXT", "text");
    // The read-only attribute is the missing owner write bit, so a plain chmod is enough to make
    // the file read-only for DOS.
    chmod(tree.at("RO.TXT").c_str(), 0444);
    std::string too_long = std::string(62, 'A') + ".TXT"; // 66 characters
    uint16_t attributes;
    char buf[4];
    // Where a case opens a file inside the call, its answer also proves that the open worked. Had
    // it failed, the read, write or seek would have been given handle -1 and answered 6/7/4/1, as
    // the case of writing to handle -1 shows.
    struct Case {
        const char *what;
        // Some calls capture the buffer or the attribute word and the services return different
        // integer widths, so the calls are held as std::function with the widest result, int32_t.
        std::function<int32_t()> call;
        const char *answer; // code/class/action/locus
    } cases[] = {
        {"open of a missing file", [] { return dos_open("NONE.TXT", 0); }, "2/8/3/2"},
        {"open in a missing directory", [] { return dos_open("NODIR\\FILE.TXT", 0); }, "3/8/3/2"},
        {"open with access 3", [] { return dos_open("FILE.TXT", 0x03); }, "12/7/4/1"},
        {"open with sharing 5", [] { return dos_open("FILE.TXT", 0x50); }, "12/7/4/1"},
        {"open of a directory", [] { return dos_open("DIR", 0); }, "5/3/3/2"},
        {"open for writing of a read-only file", [] { return dos_open("RO.TXT", 0x01); },
         "5/3/3/2"},
        {"open on a drive that is not mapped", [] { return dos_open("Q:\\FILE.TXT", 0); },
         "3/8/3/2"},
        {"delete on a drive that is not mapped", [] { return dos_delete("Q:\\FILE.TXT"); },
         "3/8/3/2"},
        {"delete of a directory", [] { return dos_delete("DIR"); }, "2/8/3/2"},
        {"path of 66 characters", [&] { return dos_open(too_long.c_str(), 0); }, "3/8/3/2"},
        {"create over a read-only file", [] { return dos_create("RO.TXT", 0); }, "5/3/3/2"},
        {"create of a directory", [] { return dos_create("NEWDIR", DOS_ATTR_DIRECTORY); },
         "5/3/3/2"},
        {"create in a missing directory", [] { return dos_create("NODIR\\F", 0); }, "3/8/3/2"},
        {"close of a handle never opened", [] { return dos_close(19); }, "6/7/4/1"},
        {"read of handle 20", [&] { return dos_read(20, buf, 1); }, "6/7/4/1"},
        {"write of handle -1", [] { return dos_write(-1, "x", 1); }, "6/7/4/1"},
        {"read through a write-only handle",
         [&] { return dos_read(dos_open("FILE.TXT", 0x41), buf, 1); }, "5/3/3/2"},
        {"write through a read-only handle",
         [] { return dos_write(dos_open("FILE.TXT", 0x40), "x", 1); }, "5/3/3/2"},
        {"seek with origin 3", [] { return dos_seek(dos_open("FILE.TXT", 0x40), 0, 3); },
         "1/7/4/1"},
        {"seek before the start", [] { return dos_seek(dos_open("FILE.TXT", 0x40), -1, 0); },
         "1/7/4/1"},
        {"find first without a match", [] { return dos_find_first("*.XYZ", 0); }, "18/8/3/2"},
        {"find first in a missing directory", [] { return dos_find_first("NODIR\\*.*", 0); },
         "3/8/3/2"},
        {"delete of a missing file", [] { return dos_delete("NONE.TXT"); }, "2/8/3/2"},
        {"delete of a read-only file", [] { return dos_delete("RO.TXT"); }, "5/3/3/2"},
        {"delete with a wildcard", [] { return dos_delete("*.TXT"); }, "3/8/3/2"},
        {"rename onto an existing file", [] { return dos_rename("FILE.TXT", "other.txt"); },
         "5/3/3/2"},
        {"rename of a missing file", [] { return dos_rename("NONE.TXT", "X.TXT"); }, "2/8/3/2"},
        {"rename to another drive", [] { return dos_rename("T:\\FILE.TXT", "C:\\FILE.TXT"); },
         "17/13/3/2"},
        {"get attributes of a missing file",
         [&] { return dos_get_attributes("NONE.TXT", &attributes); }, "2/8/3/2"},
        {"set the directory bit", [] { return dos_set_attributes("FILE.TXT", 0x10); }, "5/3/3/1"},
        {"set the volume bit", [] { return dos_set_attributes("FILE.TXT", 0x08); }, "5/3/3/1"},
        {"time of a closed handle",
         [] {
             uint16_t t, d;
             return dos_get_file_time(9, &t, &d);
         },
         "6/7/4/1"},
    };
    // C: is needed for the rename to another drive. Its directory lies inside the tree of T:, so
    // Linux itself could do that rename, and the refusal has to come from comparing the drives.
    // The calls above run only in the loop, so setting the variable here is early enough.
    setenv("KSTPACK_DRIVE_C", tree.at("DIR").c_str(), 1);
    for (const Case &c : cases) {
        // Several cases leave open the handle they made. Resetting before each one keeps the
        // handle table from filling up, and keeps handles 9 and 19 unopened for the cases that
        // rely on it.
        platform_reset_files();
        EXPECT_EQ(c.call(), -1) << c.what;
        // The whole answer is compared, not just the code, because the same code can carry a
        // different locus: 5 has locus 2 for a refused open but locus 1 for a refused attribute
        // change.
        EXPECT_EQ(triple(last_error()), c.answer) << c.what;
    }
    unsetenv("KSTPACK_DRIVE_C");
    EXPECT_EQ(tree.read("FILE.TXT"), "text");
    EXPECT_EQ(tree.read("RO.TXT"), "text");
}

// Find next gives every entry that find first's path matches once: the
// exact spelling first, then the rest in byte order; then 18. Names that
// differ only in case are two entries, as a Linux directory holds them.
TEST_F(DosTest, FindNextListsEachMatchOnce) {
    // FIDO.CG and FIDO.CXG are there for the "?" pattern, FIDO for a name without an extension,
    // and the two spellings of FIDO.CFG for names that differ only in case.
    for (const char *name : {"FIDO.CFG", "fido.cfg", "FIDO.CXG", "FIDO.CG", "FIDO", "OTHER.CFG"})
        tree.write(name, name);
    tree.mkdir("FIDO.DIR");
    uint8_t dta[DOS_FIND_RECORD_SIZE];
    // Joins the names found, each followed by a space, and ends with the code that stopped the
    // search. A complete listing thus ends in 18, and any other failure shows in the string. The
    // record has to be set before find first, because both find calls report through it; the name
    // starts at byte 30 and ends with a zero.
    auto list = [&](const char *path, uint16_t mask) {
        dos_set_dta(dta);
        std::string names;
        for (int16_t r = dos_find_first(path, mask); r == 0; r = dos_find_next())
            names += std::string(reinterpret_cast<char *>(dta + 30)) + " ";
        names += std::to_string(last_error().code);
        return names;
    };
    for (bool dry : {false, true}) {
        SCOPED_TRACE(dry ? "dry run" : "real run");
        ASSERT_EQ(dos_set_dry_run(dry), 0);
        // The last FIDO.CFG is the file fido.cfg, reported in upper case. It comes after the
        // others because lower-case letters have higher byte values than upper-case ones. "*" also
        // matches an empty extension, so plain FIDO is listed.
        EXPECT_EQ(list("FIDO.*", 0), "FIDO FIDO.CFG FIDO.CG FIDO.CXG FIDO.CFG 18");
        // The directory bit adds directories to the result and does not leave out the files.
        EXPECT_EQ(list("FIDO.*", DOS_ATTR_DIRECTORY),
                  "FIDO FIDO.CFG FIDO.CG FIDO.CXG FIDO.DIR FIDO.CFG 18");
        // Both spellings are reported alike, so this line shows that each file is listed once, but
        // not which of the two came first.
        EXPECT_EQ(list("fido.cfg", 0), "FIDO.CFG FIDO.CFG 18");
        // FIDO.CG is not matched: "?" takes its G, and the G that the pattern wants in third place
        // then meets the blank that fills up the extension.
        EXPECT_EQ(list("FIDO.C?G", 0), "FIDO.CFG FIDO.CXG FIDO.CFG 18");
        EXPECT_EQ(list("NONE.*", 0), "18");
    }
    ASSERT_EQ(dos_set_dry_run(false), 0);
    // The record is a local array, so its address must not stay with the services once the test
    // returns.
    dos_set_dta(nullptr);
}

// The last error is kept until another failure replaces it, so it says nothing about whether the
// latest call worked. Callers must look at the return value first.
TEST_F(DosTest, SuccessLeavesTheLastFailureAlone) {
    EXPECT_EQ(dos_open("NONE.TXT", 0), -1);
    int16_t h = dos_create("NEW.TXT", 0);
    ASSERT_GE(h, 0);
    EXPECT_EQ(dos_write(h, "x", 1), 1);
    EXPECT_EQ(dos_close(h), 0);
    EXPECT_EQ(last_error().code, DOSERR_FILE_NOT_FOUND);
}

TEST_F(DosTest, CreateCutsAnExistingFileAndSetsItsAttributes) {
    tree.write("OLD.DAT", "old contents");
    int16_t h = dos_create("old.dat", DOS_ATTR_READONLY | DOS_ATTR_ARCHIVE);
    ASSERT_GE(h, 0);
    // Checked before anything is written, so it is the create itself that empties the file. The
    // lower-case path found the existing OLD.DAT and made no second file.
    EXPECT_EQ(tree.read("OLD.DAT"), "");
    // The handle still writes; the file is read-only from now on.
    EXPECT_EQ(dos_write(h, "new", 3), 3);
    dos_close(h);
    EXPECT_EQ(tree.read("OLD.DAT"), "new");
    uint16_t attributes = 0;
    EXPECT_EQ(dos_get_attributes("OLD.DAT", &attributes), 0);
    EXPECT_EQ(attributes, DOS_ATTR_READONLY | DOS_ATTR_ARCHIVE);
}

// Unlike a plain create, this one must never cut or replace anything, so the second half of the
// test tries names that are already taken in different ways.
TEST_F(DosTest, CreateNewMakesOnlyAFileThatIsNotThere) {
    int16_t h = dos_create_new("new.dat", DOS_ATTR_ARCHIVE);
    ASSERT_GE(h, 0);
    // Opened for reading and writing, under the upper-case name.
    EXPECT_EQ(dos_write(h, "fresh", 5), 5);
    EXPECT_EQ(dos_seek(h, 0, DOS_SEEK_SET), 0);
    char buf[8] = {};
    EXPECT_EQ(dos_read(h, buf, sizeof buf), 5);
    EXPECT_STREQ(buf, "fresh");
    EXPECT_EQ(dos_close(h), 0);
    EXPECT_EQ(tree.read("NEW.DAT"), "fresh");
    uint16_t attributes = 0;
    EXPECT_EQ(dos_get_attributes("NEW.DAT", &attributes), 0);
    EXPECT_EQ(attributes, DOS_ATTR_ARCHIVE);

    tree.write("lower.dat", "lower");
    tree.write("HELD.DAT", "held");
    // Writing the inner file also makes the directory SUB, which serves as a taken name that is
    // not a file.
    tree.write("SUB/INNER.DAT", "inner");
    int16_t held = dos_open("HELD.DAT", 0x02); // as a pack holds its copy
    ASSERT_GE(held, 0);
    // LOWER.DAT is refused because of lower.dat: a name counts as taken in any case of its
    // letters, although Linux could hold both. A directory counts too. A missing directory gives 3
    // and the volume attribute 5, not the 80 of a taken name.
    struct Case {
        const char *path;
        uint16_t attribute;
        const char *answer;
    } cases[] = {
        {"NEW.DAT", 0, "80/12/3/2"},    {"LOWER.DAT", 0, "80/12/3/2"},
        {"HELD.DAT", 0, "80/12/3/2"},   {"SUB", 0, "80/12/3/2"},
        {"NODIR\\X.DAT", 0, "3/8/3/2"}, {"VOL.DAT", DOS_ATTR_VOLUME, "5/3/3/2"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(dos_create_new(c.path, c.attribute), -1) << c.path;
        EXPECT_EQ(triple(last_error()), c.answer) << c.path;
    }
    EXPECT_EQ(dos_close(held), 0);
    // The contents are compared because a create that cut the file first and then failed would
    // give the right answer and still lose the data.
    EXPECT_EQ(tree.read("NEW.DAT"), "fresh");
    EXPECT_EQ(tree.read("lower.dat"), "lower");
    EXPECT_EQ(tree.read("HELD.DAT"), "held");
    EXPECT_EQ(tree.read("SUB/INNER.DAT"), "inner");
    EXPECT_FALSE(tree.exists("VOL.DAT"));
}

// DOS times are local times, so the expected values hold only in a known zone. The fixture
// switches the process to UTC for each test and puts the former zone back afterwards.
class DosTimeTest : public DosTest {
  protected:
    void SetUp() override {
        DosTest::SetUp();
        const char *tz = getenv("TZ");
        // Copied into a string before setenv, which may invalidate the pointer that getenv
        // returned. The flag beside it tells an unset TZ from an empty one, since the two are
        // restored differently.
        saved_tz_ = tz ? tz : "";
        had_tz_ = tz != nullptr;
        setenv("TZ", "UTC", 1);
        // The C library keeps the zone it has worked out, so tzset has to follow each change of
        // TZ, here and in TearDown.
        tzset();
    }
    void TearDown() override {
        if (had_tz_)
            setenv("TZ", saved_tz_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        DosTest::TearDown();
    }
    time_t mtime_of(const char *name) {
        struct stat st;
        return stat(tree.at(name).c_str(), &st) == 0 ? st.st_mtime : -1;
    }

  private:
    std::string saved_tz_;
    bool had_tz_ = false;
};

// The time holds hours, minutes and seconds halved, in 5, 6 and 5 bits; the date holds years since
// 1980, month and day, in 7, 4 and 5 bits. For 12:30:45 the seconds become 45 / 2 = 22, which
// reads back as 44, so an odd second is lost. The year 2024 is stored as 44.
TEST_F(DosTimeTest, PacksTheModificationTime) {
    struct Case {
        time_t mtime;
        uint16_t time, date;
    } cases[] = {
        {315532800, 0, (0 << 9) | (1 << 5) | 1},                              // 1980-01-01 00:00:00
        {1718454645, (12 << 11) | (30 << 5) | 22, (44 << 9) | (6 << 5) | 15}, // 2024-06-15 12:30:45
        {86400, 0, (0 << 9) | (1 << 5) | 1}, // before 1980: the earliest DOS date
    };
    tree.write("F", "x");
    for (const Case &c : cases) {
        // The first entry is the access time and the second the modification time; only the second
        // matters here.
        struct timespec times[2] = {{c.mtime, 0}, {c.mtime, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, tree.at("F").c_str(), times, 0), 0);
        int16_t h = dos_open("F", 0);
        // Both start at 1, a value no case expects, so that an expected 0 proves the service
        // stored it.
        uint16_t t = 1, d = 1;
        EXPECT_EQ(dos_get_file_time(h, &t, &d), 0);
        EXPECT_EQ(t, c.time) << c.mtime;
        EXPECT_EQ(d, c.date) << c.mtime;
        dos_close(h);
    }
}

TEST_F(DosTimeTest, SetTimeTakesEffectAtTheCloseUnlessAWriteFollows) {
    // The time is 08:15:20, with the seconds stored as 10, and the date is 9 March 2010, with the
    // year stored as 30.
    const uint16_t time = (8 << 11) | (15 << 5) | 10, date = (30 << 9) | (3 << 5) | 9;
    const time_t stamped = 1268122520; // 2010-03-09 08:15:20
    tree.write("A", "a");
    int16_t h = dos_open("A", 0x12);
    ASSERT_EQ(dos_set_file_time(h, time, date), 0);
    uint16_t t, d;
    // The handle already answers with the new time although the file on disk does not have it yet,
    // so the pending stamp is kept with the open file.
    EXPECT_EQ(dos_get_file_time(h, &t, &d), 0);
    EXPECT_EQ(t, time);
    EXPECT_EQ(d, date);
    EXPECT_NE(mtime_of("A"), stamped); // not before the close
    EXPECT_EQ(dos_close(h), 0);
    EXPECT_EQ(mtime_of("A"), stamped);

    // The stamp lies in 2010, far before this moment, so a modification time of at least this
    // value shows that the write dropped the pending stamp and the close did not apply it.
    time_t before = ::time(nullptr);
    h = dos_open("A", 0x12);
    ASSERT_EQ(dos_set_file_time(h, time, date), 0);
    EXPECT_EQ(dos_write(h, "b", 1), 1);
    EXPECT_EQ(dos_close(h), 0);
    EXPECT_GE(mtime_of("A"), before);
}

// Linux lets root write to a file whatever its mode, so the services have to check the owner write
// bit themselves rather than wait for the system to refuse.
TEST_F(DosTest, ReadOnlyIsTheOwnerWriteBitAndHoldsForRoot) {
    tree.write("F.TXT", "keep");
    ASSERT_EQ(dos_set_attributes("F.TXT", DOS_ATTR_READONLY), 0);
    struct stat st;
    ASSERT_EQ(stat(tree.at("F.TXT").c_str(), &st), 0);
    EXPECT_FALSE(st.st_mode & S_IWUSR);
    EXPECT_EQ(dos_open("F.TXT", 0x02), -1);
    EXPECT_EQ(dos_open("F.TXT", 0x01), -1);
    EXPECT_EQ(dos_delete("F.TXT"), -1);
    EXPECT_EQ(last_error().code, DOSERR_ACCESS_DENIED);
    int16_t h = dos_open("F.TXT", 0x00);
    EXPECT_GE(h, 0);
    dos_close(h);
    // Renamed as MS-DOS 4.00 renames it, in a dry run too, and still read-only.
    for (bool dry : {true, false}) {
        // The dry run goes first, and each round renames the file there and back, so the real
        // round again starts from F.TXT.
        ASSERT_EQ(dos_set_dry_run(dry), 0);
        EXPECT_EQ(dos_rename("F.TXT", "G.TXT"), 0) << dry;
        uint16_t attributes = 0;
        EXPECT_EQ(dos_get_attributes("G.TXT", &attributes), 0);
        EXPECT_EQ(attributes & DOS_ATTR_READONLY, DOS_ATTR_READONLY);
        EXPECT_EQ(dos_rename("G.TXT", "F.TXT"), 0) << dry;
    }
    ASSERT_EQ(dos_set_dry_run(false), 0);
    // The attribute has to be cleared before the delete, which was refused above while it was set.
    ASSERT_EQ(dos_set_attributes("F.TXT", 0), 0);
    EXPECT_EQ(dos_delete("F.TXT"), 0);
    EXPECT_FALSE(tree.exists("F.TXT"));
}

// Linux modes have no place for these three bits, so they are kept as text in user.DOSATTRIB. The
// directory bit comes from the kind of the entry and needs no such attribute.
TEST_F(DosTest, HiddenSystemAndArchiveLiveInTheExtendedAttribute) {
    tree.write("F.TXT", "x");
    tree.mkdir("SUB");
    // Starts with bits set, so that the 0 expected next can only come from the service.
    uint16_t attributes = 0xFF;
    EXPECT_EQ(dos_get_attributes("F.TXT", &attributes), 0);
    EXPECT_EQ(attributes, 0); // a plain Linux file
    EXPECT_EQ(dos_get_attributes("SUB", &attributes), 0);
    EXPECT_EQ(attributes, DOS_ATTR_DIRECTORY);

    // 0x27 is archive 0x20, system 0x04, hidden 0x02 and read-only 0x01 together.
    ASSERT_EQ(dos_set_attributes("f.txt", 0x27), 0);
    EXPECT_EQ(dos_get_attributes("F.TXT", &attributes), 0);
    EXPECT_EQ(attributes, 0x27);
    char text[16] = {};
    // getxattr adds no terminating zero, so one byte of the zeroed buffer is held back to end the
    // string.
    ASSERT_GT(getxattr(tree.at("F.TXT").c_str(), "user.DOSATTRIB", text, sizeof text - 1), 0);
    EXPECT_STREQ(text, "0x27");
    // Setting replaces the whole set of bits: going from 0x27 to 0x20 clears hidden, system and
    // read-only.
    ASSERT_EQ(dos_set_attributes("F.TXT", DOS_ATTR_ARCHIVE), 0);
    EXPECT_EQ(dos_get_attributes("F.TXT", &attributes), 0);
    EXPECT_EQ(attributes, DOS_ATTR_ARCHIVE);
    ASSERT_EQ(dos_set_attributes("F.TXT", 0), 0);
    // With no bits left the extended attribute is removed, not stored as zero, so the file is a
    // plain Linux file again and getxattr fails.
    EXPECT_LT(getxattr(tree.at("F.TXT").c_str(), "user.DOSATTRIB", text, sizeof text), 0);
}
