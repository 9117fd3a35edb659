// SPDX-License-Identifier: MIT
// Handle-level and path-level operations: the error state, the table of
// recorded paths and which handles file_close closes, short transfers, the
// existence test and the refusal of read-only files.
#include <gtest/gtest.h>

#include <filesystem>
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
    EXPECT_EQ(file_close(handle), -1);
    EXPECT_EQ(OpenNameTable[handle][0], '\0');
    EXPECT_EQ(FileError.code, DOSERR_INVALID_HANDLE);
}

// Every call that fails leaves DOS's answer in FileError, so that no caller
// has to ask DOS again; the calls that give no handle and move no bytes
// leave FileError alone when they succeed.
TEST_F(FileOps, EveryFailureIsCapturedAndTheQuietCallsKeepTheLastOne) {
    tree.write("DATA.TXT", "abcdef");
    tree.write("OTHER.TXT", "not open"); // DOS changes no attributes of an open file
    int16_t handle = file_open("DATA.TXT", 0x42);
    ASSERT_GT(handle, 0);
    uint16_t value = 0, date = 0;
    struct {
        DosService service;
        const char *name;
        bool succeeded_quietly; // the call, run once more without the failure
        int32_t (*call)(int16_t handle, uint16_t *value, uint16_t *date);
    } cases[] = {
        {SVC_SEEK, "seek", true,
         [](int16_t h, uint16_t *, uint16_t *) { return file_seek(h, 2, 0); }},
        {SVC_COMMIT, "commit", true,
         [](int16_t h, uint16_t *, uint16_t *) { return int32_t{file_commit(h)}; }},
        {SVC_GET_TIME, "get time", true,
         [](int16_t h, uint16_t *v, uint16_t *d) { return int32_t{file_get_file_time(h, v, d)}; }},
        {SVC_SET_TIME, "set time", true,
         [](int16_t h, uint16_t *, uint16_t *) {
             return int32_t{file_set_file_time(h, 0x6000, 0x2A21)};
         }},
        {SVC_GET_ATTR, "get attributes", true,
         [](int16_t, uint16_t *v, uint16_t *) {
             return int32_t{file_get_attributes("OTHER.TXT", v)};
         }},
        {SVC_SET_ATTR, "set attributes", true,
         [](int16_t, uint16_t *, uint16_t *) {
             return int32_t{file_set_attributes("OTHER.TXT", 0x20)};
         }},
        {SVC_FIND_FIRST, "exists", true,
         [](int16_t, uint16_t *, uint16_t *) { return file_exists("DATA.TXT") == 0xFF ? -1 : 0; }},
        {SVC_RENAME, "rename", false,
         [](int16_t, uint16_t *, uint16_t *) { return int32_t{file_rename("NONE.TXT", "X.TXT")}; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FileError = {};
        platform_fail_call(c.service, 1, DOSERR_WRITE_FAULT);
        EXPECT_EQ(c.call(handle, &value, &date), -1);
        EXPECT_EQ(FileError.code, DOSERR_WRITE_FAULT);
        EXPECT_EQ(FileError.error_class, 5);
        EXPECT_EQ(FileError.action, 4);
        EXPECT_EQ(FileError.locus, 2);
        platform_fail_reset();
        if (!c.succeeded_quietly) continue;
        EXPECT_GE(c.call(handle, &value, &date), 0);
        EXPECT_EQ(FileError.code, DOSERR_WRITE_FAULT);
    }
    // Without an injected failure: DOS's own answer for a missing file.
    EXPECT_EQ(file_rename("NONE.TXT", "X.TXT"), -1);
    EXPECT_EQ(FileError.code, DOSERR_FILE_NOT_FOUND);
    EXPECT_EQ(file_exists("NONE.TXT"), 0xFF);
    EXPECT_EQ(FileError.code, DOSERR_NO_MORE_FILES);
    file_close(handle);
    EXPECT_EQ(file_rename("DATA.TXT", "MOVED.TXT"), 0);
    EXPECT_EQ(tree.read("MOVED.TXT"), "abcdef");
}

// DOS refuses to cut or delete a read-only file with access denied, and the
// layer does so itself, so that a platform that would not refuse (DOSBox
// cuts and deletes one) cannot empty or remove it.
TEST_F(FileOps, CreateAndDeleteRefuseAReadOnlyFileAsDosDoes) {
    struct {
        const char *name;
        int32_t (*call)(const char *path, FileFailure *failure);
    } cases[] = {
        {"create",
         [](const char *path, FileFailure *failure) {
             return int32_t{file_create(path, 0x12, 0, failure)};
         }},
        {"delete", [](const char *path,
                      FileFailure *failure) { return int32_t{file_delete(path, failure)}; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        tree.write("LOCKED.TXT", "keep");
        ASSERT_EQ(dos_set_attributes("LOCKED.TXT", DOS_ATTR_READONLY), 0);
        // The caller that takes the failure learns that a read-only file
        // refused it; one that does not costs no look at the entry.
        uint32_t looks = platform_calls(SVC_GET_ATTR);
        EXPECT_EQ(c.call("LOCKED.TXT", nullptr), -1);
        EXPECT_EQ(platform_calls(SVC_GET_ATTR), looks);
        FileFailure failure{};
        EXPECT_EQ(c.call("LOCKED.TXT", &failure), -1);
        EXPECT_EQ(failure.code, DOSERR_ACCESS_DENIED);
        EXPECT_EQ(failure.kind, FK_DOS);
        EXPECT_EQ(failure.read_only, 1);
        EXPECT_EQ(FileError.code, DOSERR_ACCESS_DENIED);
        EXPECT_EQ(FileError.error_class, 3);
        EXPECT_EQ(FileError.action, 3);
        EXPECT_EQ(FileError.locus, 2);
        EXPECT_EQ(tree.read("LOCKED.TXT"), "keep");
        ASSERT_EQ(dos_set_attributes("LOCKED.TXT", 0), 0);

        // A missing file or a plain one is no reason to refuse.
        tree.write("PLAIN.TXT", "x");
        int32_t plain = c.call("PLAIN.TXT", nullptr);
        EXPECT_GE(plain, 0);
        if (plain > 0) file_close(static_cast<int16_t>(plain));
    }
    EXPECT_EQ(file_delete("MISSING.TXT"), -1);
    EXPECT_EQ(FileError.code, DOSERR_FILE_NOT_FOUND);
    int16_t created = file_create("NEW.TXT", 0x12, 0);
    EXPECT_GT(created, 0);
    file_close(created);
    EXPECT_TRUE(tree.exists("NEW.TXT"));
}

// What the platform refused beyond DOS's rules comes with the failure, and
// only with the failure it belongs to.
TEST_F(FileOps, AFailureCarriesThePlatformsRefusalAndNoStaleOne) {
    tree.write("REAL.TXT", "x");
    std::filesystem::create_symlink(tree.at("REAL.TXT"), tree.at("LINK.TXT"));
    FileFailure failure{};
    EXPECT_EQ(file_open("LINK.TXT", 0x20, &failure), -1);
    EXPECT_EQ(FileError.code, DOSERR_ACCESS_DENIED);
    EXPECT_EQ(FileError.refusal, DOS_REFUSAL_SYMLINK);
    EXPECT_EQ(failure.refusal, DOS_REFUSAL_SYMLINK);
    // The layer's own refusal of a read-only file is plain DOS.
    ASSERT_EQ(dos_set_attributes("REAL.TXT", DOS_ATTR_READONLY), 0);
    EXPECT_EQ(file_delete("REAL.TXT", &failure), -1);
    EXPECT_EQ(FileError.code, DOSERR_ACCESS_DENIED);
    EXPECT_EQ(FileError.refusal, DOS_REFUSAL_NONE);
    EXPECT_EQ(failure.refusal, DOS_REFUSAL_NONE);
    EXPECT_EQ(failure.read_only, 1);
    ASSERT_EQ(dos_set_attributes("REAL.TXT", 0), 0);
    // A link that points at a read-only file is refused as a link.
    ASSERT_EQ(dos_set_attributes("REAL.TXT", DOS_ATTR_READONLY), 0);
    EXPECT_EQ(file_delete("LINK.TXT", &failure), -1);
    EXPECT_EQ(failure.refusal, DOS_REFUSAL_SYMLINK);
    EXPECT_EQ(failure.read_only, 0);
    ASSERT_EQ(dos_set_attributes("REAL.TXT", 0), 0);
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
    std::string directory = "DDDDDDDD/DDDDDDDD/DDDDDDDD/DDDDDDDD/DDDDDDDD/DDDDDDDD/DDDDDDD";
    tree.write(directory + "/A.T", "x");
    std::string name = directory + "/A.T";
    for (char &c : name)
        if (c == '/') c = '\\';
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
    FileEntry entry;
    ASSERT_EQ(file_find("PLAIN.TXT", &entry), 0);
    EXPECT_EQ(entry.attributes, plain);
    EXPECT_EQ(entry.size, 3u);
    EXPECT_STREQ(entry.name, "PLAIN.TXT");
    EXPECT_NE(file_exists("SUBDIR") & DOS_ATTR_DIRECTORY, 0);
    EXPECT_NE(file_exists("*.TXT"), 0xFF);
}

TEST_F(FileOps, FindGivesTheEntrysSizeTimeAndDate) {
    tree.write("BIG.DAT", std::string(70000, 'x')); // a size past 16 bits
    int16_t handle = file_open("BIG.DAT", 0x42);
    ASSERT_GT(handle, 0);
    ASSERT_EQ(file_set_file_time(handle, 0x6B2A, 0x5A21), 0);
    file_close(handle);
    FileEntry entry;
    ASSERT_EQ(file_find("BIG.DAT", &entry), 0);
    EXPECT_EQ(entry.size, 70000u);
    EXPECT_EQ(entry.time, 0x6B2A);
    EXPECT_EQ(entry.date, 0x5A21);
    EXPECT_EQ(entry.attributes & ~DOS_ATTR_ARCHIVE, 0);
    EXPECT_EQ(file_find("MISSING.DAT", &entry), -1);
}

} // namespace
