// Handle-level operations: the error state, the table of recorded paths and
// which handles file_close closes, short transfers and the existence test.
#include <gtest/gtest.h>

#include <string>

#include "filelayer/file_ops.h"
#include "filelayer/layer_fixture.h"
#include "platform/dos_file.h"
#include "platform/seams.h"

namespace {

using FileOps = FileLayerTest;

TEST_F(FileOps, FailureCapturesDosAnswerAndSuccessClearsOnlyTheCode) {
    EXPECT_EQ(file_open("MISSING.TXT", 0x20), -1);
    EXPECT_EQ(FileError.code, DOSERR_FILE_NOT_FOUND);
    EXPECT_EQ(FileError.error_class, 8);
    EXPECT_EQ(FileError.action, 3);
    EXPECT_EQ(FileError.locus, 2);

    tree.write("DATA.TXT", "abc");
    int16_t handle = file_open("DATA.TXT", 0x20);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(FileError.code, 0);
    EXPECT_EQ(FileError.error_class, 8);
    EXPECT_EQ(FileError.action, 3);
    EXPECT_EQ(FileError.locus, 2);
    EXPECT_STREQ(OpenNameTable[handle], "DATA.TXT");

    // Another open that the sharing mode refuses fails with DOS's triple.
    EXPECT_EQ(file_open("DATA.TXT", 0x12), -1);
    EXPECT_EQ(FileError.code, DOSERR_SHARING_VIOLATION);
    EXPECT_EQ(FileError.error_class, 10);
    EXPECT_EQ(FileError.action, 2);
    EXPECT_EQ(FileError.locus, 2);
    file_close(handle);
}

TEST_F(FileOps, ShortReadAndWriteReturnTheirCountsWithTheLayersCodes) {
    tree.write("DATA.TXT", "abcdef");
    int16_t handle = file_open("DATA.TXT", 0x22);
    ASSERT_GT(handle, 0);
    FileError.error_class = 77; // a short transfer leaves class and locus alone
    FileError.locus = 66;
    char buffer[16];
    EXPECT_EQ(file_read(handle, buffer, 4), 4);
    EXPECT_EQ(FileError.code, 0);
    EXPECT_EQ(file_read(handle, buffer, 4), 2);
    EXPECT_EQ(FileError.code, FE_SHORT_READ);
    EXPECT_EQ(FileError.action, 3);
    FileError.action = 0;
    EXPECT_EQ(file_read(handle, buffer, 4), 0);
    EXPECT_EQ(FileError.code, FE_SHORT_READ);
    EXPECT_EQ(FileError.action, 3);

    platform_fail_call(SVC_WRITE, 1, INJECT_SHORT_WRITE);
    int32_t put = file_write(handle, "ghij", 4);
    EXPECT_GE(put, 0);
    EXPECT_LT(put, 4);
    EXPECT_EQ(FileError.code, FE_SHORT_WRITE);
    EXPECT_EQ(FileError.action, 3);
    EXPECT_EQ(file_write(handle, "kl", 2), 2);
    EXPECT_EQ(FileError.code, 0);
    EXPECT_EQ(FileError.error_class, 77);
    EXPECT_EQ(FileError.locus, 66);
    file_close(handle);
}

TEST_F(FileOps, ZeroByteWriteSetsTheLength) {
    tree.write("DATA.TXT", "0123456789");
    int16_t handle = file_open("DATA.TXT", 0x12);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(file_seek(handle, 4, 0), 4);
    EXPECT_EQ(file_write(handle, "", 0), 0);
    EXPECT_EQ(file_seek(handle, 0, 2), 4);
    FileError.code = 0;
    platform_fail_call(SVC_SEEK, 1, DOSERR_INVALID_HANDLE);
    EXPECT_EQ(file_seek(handle, 2, 0), -1);
    EXPECT_EQ(FileError.code, 0); // a seek reports only through its result
    file_close(handle);
    EXPECT_EQ(tree.read("DATA.TXT"), "0123");
}

TEST_F(FileOps, CreateEmptiesAnExistingFileAndRecordsIt) {
    tree.write("DATA.TXT", "old contents");
    int16_t handle = file_create("DATA.TXT", 0x12, 0);
    ASSERT_GT(handle, 0);
    EXPECT_STREQ(OpenNameTable[handle], "DATA.TXT");
    EXPECT_EQ(tree.read("DATA.TXT"), "");
    // Opened deny-all: another open is refused.
    EXPECT_EQ(file_open("DATA.TXT", 0x40), -1);
    EXPECT_EQ(FileError.code, DOSERR_SHARING_VIOLATION);
    file_close(handle);
    EXPECT_GT(file_open("DATA.TXT", 0x40), 0);
}

TEST_F(FileOps, CloseActsOnlyOnRecordedHandlesOneToTwentyFive) {
    tree.write("DATA.TXT", "abc");
    int16_t handle = file_open("DATA.TXT", 0x40);
    ASSERT_GT(handle, 0);
    file_close(handle);
    EXPECT_EQ(OpenNameTable[handle][0], '\0');
    EXPECT_EQ(platform_calls(SVC_CLOSE), 1u);

    // Already closed, the standard handles and handles beyond the table.
    for (int16_t other : {handle, int16_t{0}, int16_t{1}, int16_t{2}, int16_t{26}, int16_t{-1}})
        file_close(other);
    EXPECT_EQ(platform_calls(SVC_CLOSE), 1u);

    // A refused close still empties the entry, and the failure is captured.
    handle = file_open("DATA.TXT", 0x40);
    ASSERT_GT(handle, 0);
    platform_fail_call(SVC_CLOSE, 1, DOSERR_INVALID_HANDLE);
    file_close(handle);
    EXPECT_EQ(OpenNameTable[handle][0], '\0');
    EXPECT_EQ(FileError.code, DOSERR_INVALID_HANDLE);
}

TEST_F(FileOps, DupCopiesTheRecordedPath) {
    tree.write("DATA.TXT", "abcdef");
    int16_t handle = file_open("DATA.TXT", 0x40);
    ASSERT_GT(handle, 0);
    int16_t copy = file_dup(handle);
    ASSERT_GT(copy, 0);
    EXPECT_NE(copy, handle);
    EXPECT_STREQ(OpenNameTable[copy], "DATA.TXT");
    char buffer[4];
    EXPECT_EQ(file_read(handle, buffer, 2), 2);
    EXPECT_EQ(file_seek(copy, 0, 1), 2); // one shared position
    file_close(copy);
    file_close(handle);

    // A handle the layer did not open gives a copy that file_close leaves.
    int16_t foreign = file_dup(2);
    ASSERT_GT(foreign, 0);
    EXPECT_EQ(OpenNameTable[foreign][0], '\0');
    uint32_t closes = platform_calls(SVC_CLOSE);
    file_close(foreign);
    EXPECT_EQ(platform_calls(SVC_CLOSE), closes);
    dos_close(foreign);

    EXPECT_EQ(file_dup(30), -1);
    EXPECT_EQ(FileError.code, DOSERR_INVALID_HANDLE);
}

TEST_F(FileOps, LongPathIsCutToTheEntry) {
    // 65 characters fit; the table entry holds them all and the zero.
    std::string name = std::string(60, 'D') + "\\A.TX";
    tree.mkdir(std::string(60, 'D'));
    tree.write(std::string(60, 'D') + "/A.TX", "x");
    ASSERT_EQ(name.size(), 65u);
    int16_t handle = file_open(name.c_str(), 0x40);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(std::string(OpenNameTable[handle]), name);
    file_close(handle);
}

TEST_F(FileOps, ExistsReportsTheAttributeOrFF) {
    tree.write("PLAIN.TXT", "abc");
    tree.mkdir("SUBDIR");
    EXPECT_EQ(file_exists("MISSING.TXT"), 0xFF);
    EXPECT_EQ(file_exists("NOPATH\\X.TXT"), 0xFF);
    uint8_t plain = file_exists("PLAIN.TXT");
    EXPECT_NE(plain, 0xFF);
    EXPECT_EQ(plain & ~DOS_ATTR_ARCHIVE, 0); // found, with no other bits
    EXPECT_EQ(FindBuffer[FIND_ATTRIBUTE_OFFSET], plain);
    EXPECT_EQ(FindBuffer[26], 3); // the size field of the record found
    EXPECT_NE(file_exists("SUBDIR") & DOS_ATTR_DIRECTORY, 0);
    EXPECT_NE(file_exists("*.TXT"), 0xFF);

    // The existence test leaves the error state alone.
    FileError.code = 1234;
    file_exists("MISSING.TXT");
    EXPECT_EQ(FileError.code, 1234);
}

} // namespace
