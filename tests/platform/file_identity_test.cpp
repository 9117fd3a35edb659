// SPDX-License-Identifier: MIT
// What the host proves of a file and of its directory beyond DOS's names:
// dos_file_unchanged tells a write that keeps the size and the DOS stamp,
// and a file renamed over the name, from the file held; and a directory
// held by dos_hold_directory is never followed to another once its name
// leads elsewhere. The same cases on Linux and Windows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dos_file.h"
#include "support/host_calls.h"
#include "support/scratch_host.h"
#include "support/temp_tree.h"

namespace fs = std::filesystem;

namespace {

constexpr int64_t STAMP = 1700000000; // an even second: one DOS stamp

class FileIdentity : public ::testing::Test {
  protected:
    void SetUp() override {
        tree.mkdir("DIR");
        tree.write("DIR/FIDO.CFG", "0123456789");
        ASSERT_TRUE(set_file_time(tree.at("DIR/FIDO.CFG"), STAMP));
    }
    // The file held deny-none, so that another program may write it, and
    // its DOS mark.
    int16_t hold(DosFileMark *mark) {
        int16_t handle = dos_open("T:\\DIR\\FIDO.CFG", 0x40);
        EXPECT_GE(handle, 0);
        EXPECT_EQ(dos_file_mark(handle, mark), 0);
        return handle;
    }
    TempTree tree;
    ScratchHost host{tree.path(), {{'T', tree.path()}}};
};

TEST_F(FileIdentity, AWriteOfTheSameSizeAndStampIsAChange) {
    DosFileMark mark;
    int16_t handle = hold(&mark);
    EXPECT_EQ(dos_file_unchanged(handle, "T:\\DIR\\FIDO.CFG", &mark), DOS_FILE_SAME);
    {
        std::fstream file(tree.at("DIR/FIDO.CFG"), std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(3);
        file.put('X');
    }
    ASSERT_TRUE(set_file_time(tree.at("DIR/FIDO.CFG"), STAMP));
    EXPECT_EQ(dos_file_unchanged(handle, "T:\\DIR\\FIDO.CFG", &mark), DOS_FILE_CHANGED);
    dos_close(handle);
}

TEST_F(FileIdentity, AFileRenamedOverTheNameIsAnother) {
    DosFileMark mark;
    int16_t handle = hold(&mark);
    tree.write("DIR/NEW.CFG", "0123456789");
    ASSERT_TRUE(set_file_time(tree.at("DIR/NEW.CFG"), STAMP));
    std::error_code failed;
    fs::rename(tree.at("DIR/NEW.CFG"), tree.at("DIR/FIDO.CFG"), failed);
    // Windows lets no one rename over a file that an open does not share
    // deletion with: there the name keeps the file held.
    int16_t expected = failed ? DOS_FILE_SAME : DOS_FILE_CHANGED;
    EXPECT_EQ(dos_file_unchanged(handle, "T:\\DIR\\FIDO.CFG", &mark), expected);
    dos_close(handle);
}

TEST_F(FileIdentity, AHeldDirectorySwappedForAnotherIsNeverFollowed) {
    tree.mkdir("ELSE");
    tree.write("ELSE/FIDO.CFG", "elsewhere");
    ASSERT_EQ(dos_hold_directory("T:\\DIR\\FIDO.CFG"), 0);
    std::error_code failed;
    fs::rename(tree.at("DIR"), tree.at("AWAY"), failed);
    if (!failed) fs::rename(tree.at("ELSE"), tree.at("DIR"), failed);
    if (failed) {
        // Held without sharing deletion (Windows), the directory cannot move.
        EXPECT_TRUE(tree.exists("DIR/FIDO.CFG"));
        return;
    }
    EXPECT_EQ(dos_open("T:\\DIR\\FIDO.CFG", 0), -1);
    DosExtendedError answer;
    dos_get_extended_error(&answer);
    EXPECT_EQ(answer.code, DOSERR_ACCESS_DENIED);
    EXPECT_EQ(dos_get_refusal(), DOS_REFUSAL_MOVED);
    EXPECT_EQ(dos_create_new("T:\\DIR\\NEW.CFG", 0), -1);
    EXPECT_FALSE(tree.exists("DIR/NEW.CFG"));
    EXPECT_FALSE(tree.exists("AWAY/NEW.CFG"));
    EXPECT_EQ(tree.read("DIR/FIDO.CFG"), "elsewhere");
}

} // namespace
