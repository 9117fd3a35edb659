// SPDX-License-Identifier: MIT
// The Windows host: DOS's sharing modes held against a second Windows
// process (share_holder), Windows' errors answered as DOS's, and what DOS
// cannot have in a Windows directory (long names, devices, streams, links)
// kept out of the program's reach.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dos_file.h"
#include "platform/dos_names.h"
#include "platform/dos_system.h"
#include "platform/seams.h"
#include "platform/win32/dos_host.h"

namespace fs = std::filesystem;

namespace {

// A fresh directory as drive T:, removed with all in it.
class Win32Test : public ::testing::Test {
  protected:
    // Gives each test a directory of its own, maps it to T: through the environment and then
    // resets the platform's file state, so a test can write host files first and reach them by DOS
    // paths.
    void SetUp() override {
        char name[32];
        // Process id times 100 plus the counter: the first test of process 1234 gets "kst123401",
        // the second "kst123402", so two test programs running at once do not share a directory.
        snprintf(name, sizeof name, "kst%lu", GetCurrentProcessId() * 100ul + ++made);
        root = fs::temp_directory_path() / name;
        // Process ids are used again, so a run that ended before its TearDown may have left a
        // directory of this name.
        fs::remove_all(root);
        fs::create_directories(root);
        // A child started with this process's environment inherits the mapping, which is how
        // share_holder finds the same file under T:.
        _putenv_s("KSTPACK_DRIVE_T", root.string().c_str());
        platform_reset_files();
        platform_fail_reset();
    }
    void TearDown() override {
        platform_reset_files();
        std::error_code ignored;
        // Some tests leave read-only files such as RO.CFG, and an ordinary Windows delete refuses
        // those. Errors are ignored, since a failed clean-up should not fail the test.
        for (auto &entry : fs::recursive_directory_iterator(root, ignored))
            SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
        fs::remove_all(root, ignored);
    }
    // Goes straight to the host and not through the DOS layer, so a test can make names DOS could
    // not, such as "longername.text". Binary mode keeps the bytes as given.
    void write(const std::string &name, const std::string &bytes) const {
        std::ofstream out(root / name, std::ios::binary);
        out << bytes;
    }
    // Describes the most recent failure, so the tests call it directly after the call that failed,
    // before another DOS call can change the answer.
    static DosExtendedError last_error() {
        DosExtendedError e;
        dos_get_extended_error(&e);
        return e;
    }
    fs::path root;
    // Shared by all tests of the process and raised before use, so the numbers start at 1.
    static inline unsigned long made = 0;
};

// The program beside this one, holding a file open in a DOS mode for as
// long as the object lives.
class Holder {
  public:
    // Starts share_holder with pipes for its input and output and returns only when its first line
    // has been read or its output has ended. By the time said() is "held" the file is open, so a
    // test needs no sleep.
    Holder(uint8_t mode, const char *dos_path) {
        wchar_t own[MAX_PATH];
        GetModuleFileNameW(nullptr, own, MAX_PATH);
        fs::path program = fs::path(own).parent_path() / KST_SHARE_HOLDER;
        // The quotes let the program's directory contain spaces; the DOS path has none, so it must
        // be free of them. The mode goes over in decimal, 0x20 as "32", which the child's strtoul
        // with base 0 reads back as the same value. With no time given, the child holds the file
        // until its input ends.
        std::wstring line = L"\"" + program.wstring() + L"\" " + std::to_wstring(mode) + L" " +
                            fs::path(dos_path).wstring();
        // TRUE makes both ends of each pipe inheritable; the ends this process keeps are taken out
        // again below.
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        HANDLE child_in, child_out;
        CreatePipe(&child_in, &input_, &inherit, 0);
        CreatePipe(&output_, &child_out, &inherit, 0);
        // If the child inherited the writing end of its own input, closing input_ here would not
        // end that input, and the destructor would wait out its whole time limit.
        SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW start = {};
        start.cb = sizeof start;
        start.dwFlags = STARTF_USESTDHANDLES;
        start.hStdInput = child_in;
        start.hStdOutput = child_out;
        start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        // With no program name given separately, Windows takes it from the quoted start of the
        // line. CreateProcessW may write into that line, hence data() of a string that can be
        // changed.
        started_ = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                  &start, &process_);
        // The child has its own copies now. While this process kept child_out open, the read below
        // would not end if the child died without printing a line.
        CloseHandle(child_in);
        CloseHandle(child_out);
        // Its first line says whether it holds the file.
        char c;
        DWORD n;
        // One byte at a time up to the newline, without the '\r' that text output adds on Windows.
        // An open that fails gives "refused 32" or the like, and a child that never started leaves
        // said_ empty, so comparing with "held" catches both.
        while (started_ && ReadFile(output_, &c, 1, &n, nullptr) && n == 1 && c != '\n')
            if (c != '\r') said_ += c;
    }
    ~Holder() {
        // Ends the child's input, which makes it leave its read loop, close the file and exit.
        // Waiting for that exit means the file is free again before the next case opens it; the
        // limit of 30 seconds keeps a stuck child from hanging the tests.
        CloseHandle(input_);
        if (started_) {
            WaitForSingleObject(process_.hProcess, 30000);
            CloseHandle(process_.hProcess);
            CloseHandle(process_.hThread);
        }
        CloseHandle(output_);
    }
    const std::string &said() const { return said_; }

  private:
    HANDLE input_ = INVALID_HANDLE_VALUE;
    HANDLE output_ = INVALID_HANDLE_VALUE;
    PROCESS_INFORMATION process_ = {};
    bool started_ = false;
    std::string said_;
};

// The DOS error of a call that failed, or 0 for one that did not.
uint16_t open_error(const char *path, uint8_t mode) {
    int16_t handle = dos_open(path, mode);
    if (handle >= 0) {
        // Closed at once, so a successful try leaves no open behind to clash with the next case.
        dos_close(handle);
        return 0;
    }
    DosExtendedError e;
    dos_get_extended_error(&e);
    return e.code;
}

TEST_F(Win32Test, AWindowsPathIsADosPathUnlessItsDriveIsMapped) {
    // A directory at the root of Windows' own drive, so every name fits 8.3.
    char name[16];
    // "KSW" and five digits make exactly eight characters: process 1234 gives "KSW01234".
    snprintf(name, sizeof name, "KSW%05lu", GetCurrentProcessId() % 100000ul);
    fs::path own = fs::path(root.root_name().string() + "\\") / name;
    std::error_code error;
    fs::create_directories(own / "A long directory name", error);
    if (error) GTEST_SKIP() << "cannot make " << own.string();
    std::ofstream(own / "FILE.DAT") << "own drive";
    std::ofstream(own / "A long directory name" / "INNER.DAT") << "inner";
    // Both directories hold a FILE.DAT of different text and length, so the bytes read tell which
    // of them the path reached.
    write("FILE.DAT", "mapped drive");
    std::string drive = root.root_name().string(); // "C:"
    std::string variable = "KSTPACK_DRIVE_" + drive.substr(0, 1);
    _putenv_s(variable.c_str(), "");
    std::string dos_path = own.string() + "\\FILE.DAT";

    char data[16] = {};
    int16_t handle = dos_open(dos_path.c_str(), 0x20);
    ASSERT_GE(handle, 0);
    // Reading at most 15 of the 16 bytes keeps a zero at the end for the string comparison.
    EXPECT_EQ(dos_read(handle, data, sizeof data - 1), 9);
    EXPECT_STREQ(data, "own drive");
    dos_close(handle);
    // A change of directory takes any Windows path, long names and all.
    wchar_t saved[MAX_PATH];
    // The current directory belongs to the whole process, and Windows will not remove a directory
    // that is some process's current one. It is therefore put back before the clean-up at the end.
    GetCurrentDirectoryW(MAX_PATH, saved);
    std::string inner = (own / "A long directory name").string();
    EXPECT_EQ(dos_change_directory(inner.c_str()), 0);
    // A bare name is found only if the change of directory took effect.
    EXPECT_EQ(open_error("INNER.DAT", 0x00), 0);
    SetCurrentDirectoryW(saved);
    // Mapped, the same drive letter is the directory instead.
    _putenv_s(variable.c_str(), root.string().c_str());
    handle = dos_open((drive + "\\FILE.DAT").c_str(), 0x20);
    ASSERT_GE(handle, 0);
    memset(data, 0, sizeof data);
    EXPECT_EQ(dos_read(handle, data, sizeof data - 1), 12);
    EXPECT_STREQ(data, "mapped drive");
    dos_close(handle);
    _putenv_s(variable.c_str(), "");
    // This directory lies outside root, so TearDown would not remove it.
    fs::remove_all(own, error);
}

TEST_F(Win32Test, SharingModesHoldAgainstAnotherProcess) {
    // SHARE's matrix, where Windows' share modes give the same answer.
    struct Case {
        uint8_t held;
        uint8_t asked;
        uint16_t error;
    };
    // The low digit is the access (0 read, 1 write, 2 both), the high digit what is denied to
    // others (1 all, 2 write, 3 read, 4 nothing, 0 compatibility). Both directions count: held
    // 0x20 refuses 0x21 because writing is denied, and held 0x42 refuses 0x20 because the newcomer
    // denies the writing the holder already has. 32 is DOS's sharing violation.
    const Case cases[] = {
        {0x20, 0x20, 0},
        {0x20, 0x40, 0},
        {0x20, 0x21, 32},
        {0x20, 0x42, 32},
        {0x20, 0x02, 32},
        {0x42, 0x20, 32},
        {0x42, 0x42, 0},
        {0x42, 0x12, 32},
        {0x10, 0x40, 32},
        {0x10, 0x00, 32},
        {0x30, 0x40, 32},
        {0x30, 0x31, 32},
        {0x30, 0x41, 0},
        {0x02, 0x02, 0},
        {0x02, 0x00, 0},
        {0x02, 0x20, 32},
        {0x00, 0x12, 32},
        {0x41, 0x20, 32},
        {0x41, 0x40, 0},
        // Compatibility mode counts as deny all against the sharing modes.
        {0x02, 0x40, 32},
        {0x00, 0x40, 32},
        {0x20, 0x00, 32},
        {0x40, 0x02, 32},
    };
    write("FIDO.CFG", "data");
    for (const Case &c : cases) {
        // Lives for one case only: its destructor lets go of the file before the next holder asks
        // for it.
        Holder holder(c.held, "T:\\FIDO.CFG");
        ASSERT_EQ(holder.said(), "held");
        EXPECT_EQ(open_error("T:\\FIDO.CFG", c.asked), c.error)
            << std::hex << "held 0x" << int(c.held) << ", asked 0x" << int(c.asked);
    }
    // Once the other program is gone, nothing stands in the way.
    EXPECT_EQ(open_error("T:\\FIDO.CFG", 0x12), 0);
    // A compatibility read of a read-only file denies writing only.
    write("RO.CFG", "read only");
    SetFileAttributesW((root / "RO.CFG").c_str(), FILE_ATTRIBUTE_READONLY);
    Holder reader(0x00, "T:\\RO.CFG");
    ASSERT_EQ(reader.said(), "held");
    EXPECT_EQ(open_error("T:\\RO.CFG", 0x20), 0);
    EXPECT_EQ(open_error("T:\\RO.CFG", 0x00), 0);
    // 0x30 denies reading, which the holder is already doing. The two modes before it ask for
    // nothing the holder's reading conflicts with.
    EXPECT_EQ(open_error("T:\\RO.CFG", 0x30), 32);
}

TEST_F(Win32Test, ChangesByNameWaitForEveryOtherOpen) {
    write("HELD.DAT", "held");
    write("OTHER.DAT", "other");
    {
        Holder holder(0x40, "T:\\HELD.DAT"); // even deny none bars them
        ASSERT_EQ(holder.said(), "held");
        EXPECT_EQ(dos_delete("T:\\HELD.DAT"), -1);
        EXPECT_EQ(last_error().code, 32);
        EXPECT_EQ(dos_rename("T:\\HELD.DAT", "T:\\MOVED.DAT"), -1);
        EXPECT_EQ(last_error().code, 32);
        EXPECT_EQ(dos_set_attributes("T:\\HELD.DAT", DOS_ATTR_READONLY), -1);
        EXPECT_EQ(last_error().code, 32);
    }
    // The refused calls must also have changed nothing: the name is still there and the attribute
    // was not set.
    EXPECT_TRUE(fs::exists(root / "HELD.DAT"));
    EXPECT_EQ(GetFileAttributesW((root / "HELD.DAT").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    // The caller's own compatibility open is closed by the change instead.
    int16_t own = dos_open("T:\\OTHER.DAT", 0x02);
    ASSERT_GE(own, 0);
    EXPECT_EQ(dos_delete("T:\\OTHER.DAT"), 0);
    EXPECT_FALSE(fs::exists(root / "OTHER.DAT"));
    char byte;
    // The handle number is still in own, but the delete closed what it stood for.
    EXPECT_EQ(dos_read(own, &byte, 1), -1);
    EXPECT_EQ(last_error().code, DOSERR_INVALID_HANDLE);
    // Its own sharing-mode open stands in the way, as another's would.
    int16_t shared = dos_open("T:\\HELD.DAT", 0x20);
    ASSERT_GE(shared, 0);
    EXPECT_EQ(dos_rename("T:\\HELD.DAT", "T:\\MOVED.DAT"), -1);
    EXPECT_EQ(last_error().code, 32);
    dos_close(shared);
    // The same rename goes through once the handle is closed, so that open alone was in the way.
    EXPECT_EQ(dos_rename("T:\\HELD.DAT", "T:\\MOVED.DAT"), 0);
}

TEST_F(Win32Test, FailuresAnswerAsDos) {
    write("RO.DAT", "read only");
    SetFileAttributesW((root / "RO.DAT").c_str(), FILE_ATTRIBUTE_READONLY);
    write("THERE.DAT", "there");
    _putenv_s("KSTPACK_DRIVE_Q", "");
    struct Case {
        const char *what;
        // Lambdas without captures convert to plain function pointers, so the table can hold the
        // calls; they run in the loop below, when the files exist.
        int16_t (*call)(void);
        // Code, class, action and locus joined by slashes. A missing file gives code 2, class 8,
        // action 3 and locus 2, so "2/8/3/2".
        const char *triple;
    };
    const Case cases[] = {
        {"open missing", [] { return dos_open("T:\\NONE.DAT", 0x00); }, "2/8/3/2"},
        {"open in missing directory", [] { return dos_open("T:\\NODIR\\A.DAT", 0x00); }, "3/8/3/2"},
        {"create new over a file", [] { return dos_create_new("T:\\THERE.DAT", 0); }, "80/12/3/2"},
        {"open read-only for writing", [] { return dos_open("T:\\RO.DAT", 0x01); }, "5/3/3/2"},
        {"delete read-only", [] { return dos_delete("T:\\RO.DAT"); }, "5/3/3/2"},
        {"rename onto a file", [] { return dos_rename("T:\\THERE.DAT", "T:\\RO.DAT"); }, "5/3/3/2"},
        {"rename to another drive", [] { return dos_rename("T:\\THERE.DAT", "Z:\\X.DAT"); },
         "17/13/3/2"},
        {"bad open mode", [] { return dos_open("T:\\THERE.DAT", 0x03); }, "12/7/4/1"},
        {"unmapped drive", [] { return dos_open("Q:\\A.DAT", 0x00); }, "3/8/3/2"},
        {"find nothing", [] { return dos_find_first("T:\\*.XYZ", 0); }, "18/8/3/2"},
    };
    for (const Case &c : cases) {
        // Each call has to fail, which also keeps THERE.DAT and RO.DAT in place for the cases
        // after it.
        EXPECT_EQ(c.call(), -1) << c.what;
        DosExtendedError e = last_error();
        std::string got = std::to_string(e.code) + "/" + std::to_string(e.error_class) + "/" +
                          std::to_string(e.action) + "/" + std::to_string(e.locus);
        EXPECT_EQ(got, c.triple) << c.what;
    }
}

// A create that fails once its file is there (here its sharing marker)
// removes the file it made, though the handle it made it with may not
// delete, and leaves a file that was there before.
TEST_F(Win32Test, AFailedCreateRemovesWhatItMade) {
    write("OLD.CFG", "old data");
    const struct {
        const char *path;
        bool create_new;
        bool existed;
    } cases[] = {
        {"T:\\NEW.CFG", false, false},
        {"T:\\FIDO.$CG", true, false},
        {"T:\\OLD.CFG", false, true},
    };
    for (const auto &c : cases) {
        platform_fail_after_create(DOSERR_SHARING_VIOLATION);
        int16_t handle = c.create_new ? dos_create_new(c.path, 0) : dos_create(c.path, 0);
        EXPECT_EQ(handle, -1) << c.path;
        EXPECT_EQ(last_error().code, DOSERR_SHARING_VIOLATION) << c.path;
        EXPECT_EQ(fs::exists(root / (c.path + 3)), c.existed) << c.path;
    }
    std::ifstream old(root / "OLD.CFG", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "old data");
}

TEST(Win32Errors, WindowsCodesBecomeDosCodes) {
    struct Case {
        DWORD windows;
        DosOp op;
        uint16_t dos;
    };
    const Case cases[] = {
        {ERROR_SHARING_VIOLATION, DOP_OPEN, 32},
        {ERROR_LOCK_VIOLATION, DOP_READ, 33},
        {ERROR_HANDLE_DISK_FULL, DOP_WRITE, 39},
        {ERROR_DISK_FULL, DOP_WRITE, 39},
        {ERROR_DISK_FULL, DOP_CREATE, 82},
        {ERROR_ALREADY_EXISTS, DOP_CREATE, 80},
        {ERROR_ALREADY_EXISTS, DOP_RENAME, 5},
        {ERROR_FILE_NOT_FOUND, DOP_FIND, 18},
        {ERROR_FILE_NOT_FOUND, DOP_LOOKUP, 3},
        {ERROR_INVALID_NAME, DOP_OPEN, 3},
        {ERROR_FILENAME_EXCED_RANGE, DOP_OPEN, 3},
        {ERROR_DIR_NOT_EMPTY, DOP_DELETE, 5},
        {ERROR_NOT_ENOUGH_MEMORY, DOP_READ, 8},
        {ERROR_WRITE_PROTECT, DOP_WRITE, 19},
        {ERROR_NOT_SAME_DEVICE, DOP_RENAME, 17},
        {ERROR_CRC, DOP_READ, 30},
        {ERROR_CRC, DOP_WRITE, 29},
        {ERROR_INVALID_PARAMETER, DOP_SEEK, 1},
        {ERROR_INVALID_PARAMETER, DOP_OPEN, 31},
        {ERROR_TIMEOUT, DOP_OPEN, 31},
    };
    for (const Case &c : cases)
        EXPECT_EQ(win32_error_from_code(c.windows, c.op), c.dos) << "Windows error " << c.windows;
}

TEST_F(Win32Test, OnlyNamesDosCanHaveAreSeen) {
    write("SHORT.TXT", "1");
    write("b.c", "2");
    write("longername.text", "3");
    write("two.dots.txt", "4");
    uint8_t dta[DOS_FIND_RECORD_SIZE];
    // The find calls put their record into this buffer, with the name found as a string from byte
    // 30.
    dos_set_dta(dta);
    ASSERT_EQ(dos_find_first("T:\\*.*", 0), 0);
    // 'S' (53h) sorts before 'b' (62h). Sorted after folding to upper case, B.C would have come
    // first.
    EXPECT_STREQ(reinterpret_cast<char *>(dta + 30), "SHORT.TXT"); // first in byte order
    ASSERT_EQ(dos_find_first("T:\\B.C", 0), 0);
    EXPECT_STREQ(reinterpret_cast<char *>(dta + 30), "B.C");
    // Windows may give longername.text a short alias ending in .TEX, which this pattern would
    // match.
    EXPECT_EQ(dos_find_first("T:\\*.TEX", 0), -1); // not by its short alias either
    // A long name cut to 8.3 is another name, not the long one.
    EXPECT_EQ(open_error("T:\\longername.text", 0x00), DOSERR_FILE_NOT_FOUND);
    EXPECT_EQ(open_error("T:\\short.txt", 0x00), 0); // case as DOS folds it
}

TEST_F(Win32Test, DevicesStreamsAndRawPathsAreRefused) {
    write("FILE.TXT", "file");
    struct Case {
        const char *path;
        uint16_t error;
        uint8_t refusal;
    };
    const Case cases[] = {
        {"T:\\CON", 5, DOS_REFUSAL_DEVICE},
        {"T:\\NUL.TXT", 5, DOS_REFUSAL_DEVICE},
        {"T:\\COM1", 5, DOS_REFUSAL_DEVICE},
        {"T:\\lpt9.dat", 5, DOS_REFUSAL_DEVICE},
        {"T:\\AUX\\X.DAT", 5, DOS_REFUSAL_DEVICE},
        {"T:\\FILE.TXT:ADS", 3, 0},
        // Begun with two separators, as a network path: invalid function,
        // as MS-DOS 4.00 answers without a redirector.
        {"\\\\?\\T:\\FILE.TXT", 1, 0},
        {"\\\\.\\NUL", 1, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(dos_create(c.path, 0), -1) << c.path;
        EXPECT_EQ(last_error().code, c.error) << c.path;
        EXPECT_EQ(dos_get_refusal(), c.refusal) << c.path;
    }
    EXPECT_FALSE(fs::exists(root / "FILE.TXT:ADS"));
    EXPECT_EQ(open_error("T:\\COM10", 0x00), DOSERR_FILE_NOT_FOUND); // no device
}

TEST_F(Win32Test, AFileWithSeveralNamesIsNeverWritten) {
    write("ONE.DAT", "one");
    ASSERT_TRUE(CreateHardLinkW((root / "TWO.DAT").c_str(), (root / "ONE.DAT").c_str(), nullptr));
    // Opened for writing, but never written: the other name would change.
    int16_t handle = dos_open("T:\\TWO.DAT", 0x22);
    ASSERT_GE(handle, 0);
    // The open itself succeeds; the refusal comes with the first write. Creating over the file is
    // refused outright below, as it would empty the data both names share.
    EXPECT_EQ(dos_write(handle, "x", 1), -1);
    EXPECT_EQ(dos_get_refusal(), DOS_REFUSAL_HARD_LINKS);
    dos_close(handle);
    EXPECT_EQ(dos_create("T:\\ONE.DAT", 0), -1);
    EXPECT_EQ(dos_get_refusal(), DOS_REFUSAL_HARD_LINKS);
    std::ifstream in(root / "ONE.DAT");
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "one");
}

TEST_F(Win32Test, AReparsePointAsANameIsRefusedAsASymbolicLink) {
    write("ONE.DAT", "one");
    // wine answers success and makes nothing.
    if (!CreateSymbolicLinkW((root / "LINK.DAT").c_str(), (root / "ONE.DAT").c_str(), 0) ||
        GetFileAttributesW((root / "LINK.DAT").c_str()) == INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "no symbolic links here";
    // The error code alone could mean a read-only file too; the refusal tells that the link was
    // the reason.
    EXPECT_EQ(open_error("T:\\LINK.DAT", 0x00), DOSERR_ACCESS_DENIED);
    EXPECT_EQ(dos_get_refusal(), DOS_REFUSAL_SYMLINK);
}

TEST_F(Win32Test, FileDataTimeAndAttributesGoThroughHandles) {
    int16_t handle = dos_create("T:\\NEW.DAT", DOS_ATTR_HIDDEN);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(dos_write(handle, "abcdef", 6), 6);
    EXPECT_EQ(dos_seek(handle, 2, DOS_SEEK_SET), 2);
    // In DOS a write of no bytes cuts or extends the file to the position: six bytes written and a
    // seek to 2 leave "ab".
    EXPECT_EQ(dos_write(handle, "", 0), 0); // the length is the position now
    EXPECT_EQ(dos_commit(handle), 0);
    // DOS packs hours, minutes and seconds halved into one word, so 15 stands for 30 seconds and
    // the time is 13:14:30. The date word holds the years since 1980, the month and the day: 40, 6
    // and 7.
    const uint16_t time = (13 << 11) | (14 << 5) | 15, date = (40 << 9) | (6 << 5) | 7;
    // Set after the last write, since a later one could give the file a new time.
    EXPECT_EQ(dos_set_file_time(handle, time, date), 0);
    EXPECT_EQ(dos_close(handle), 0);
    uint16_t attributes = 0;
    ASSERT_EQ(dos_get_attributes("T:\\NEW.DAT", &attributes), 0);
    EXPECT_EQ(attributes & ~DOS_ATTR_ARCHIVE, DOS_ATTR_HIDDEN); // Windows adds archive
    uint8_t dta[DOS_FIND_RECORD_SIZE];
    dos_set_dta(dta);
    EXPECT_EQ(dos_find_first("T:\\NEW.DAT", 0), -1); // hidden unless asked for
    ASSERT_EQ(dos_find_first("T:\\NEW.DAT", DOS_ATTR_HIDDEN), 0);
    // The record keeps its words low byte first: the time is 69CFh, so byte 22 is CFh and byte 23
    // is 69h. The date follows at 24 and the size at 26, where the low byte is enough for a length
    // of 2.
    EXPECT_EQ(dta[22] | dta[23] << 8, time);
    EXPECT_EQ(dta[24] | dta[25] << 8, date);
    EXPECT_EQ(dta[26], 2);
    handle = dos_open("T:\\NEW.DAT", 0x00);
    char data[8] = {};
    // Eight bytes are asked for and two come back, as the file ends there; the zeros set before
    // end the string.
    EXPECT_EQ(dos_read(handle, data, sizeof data), 2);
    EXPECT_STREQ(data, "ab");
    dos_close(handle);
}

} // namespace
