// SPDX-License-Identifier: MIT
// Failure injection through the seam of the file services: the nth call of a
// service fails with DOS's answer for the chosen code, a short write really
// writes less, and KSTPACK_FAIL arms the same at start-up.
#include <functional>
#include <sys/stat.h>

#include "dos_test_fixture.h"
#include "platform/hosted/hosted.h"

// Arms a failure, makes ordinary file calls on the fixture's tree, then checks the return value,
// the extended error, the counters and what is left on disk. A call is counted whether or not it
// fails, and the position given when arming counts from that moment, not from the start of the
// test. Arming leaves the running counters alone; platform_fail_reset clears them. The environment
// test reaches the same machinery through hosted_fail_settings, which has to run after each change
// of the variable.
class DosInjectTest : public DosTest {
  protected:
    // The environment belongs to the process and outlives a test, so a setting left here could arm
    // failures in the tests that follow.
    void TearDown() override {
        unsetenv("KSTPACK_FAIL");
        unsetenv("KSTPACK_FAIL_LOG");
        DosTest::TearDown();
    }
};

TEST_F(DosInjectTest, TheNthCallFailsWithTheChosenAnswer) {
    tree.write("F", "abcdef");
    int16_t h = dos_open("F", 0x40);
    ASSERT_GE(h, 0);
    // Reads 2 and 3 from here fail: the first read passes, two give -1, and the fourth passes
    // again.
    platform_fail_call(SVC_READ, 2, DOSERR_SHARING_VIOLATION, 2);
    char buf[2];
    EXPECT_EQ(dos_read(h, buf, 2), 2);
    EXPECT_EQ(dos_read(h, buf, 2), -1);
    EXPECT_EQ(triple(last_error()), "32/10/2/2");
    EXPECT_EQ(dos_read(h, buf, 2), -1);
    EXPECT_EQ(dos_read(h, buf, 2), 2); // the failed calls moved nothing
    EXPECT_EQ(std::string(buf, 2), "cd");
    EXPECT_EQ(platform_injected(), 2u);
    EXPECT_EQ(platform_calls(SVC_READ), 4u);
    EXPECT_EQ(platform_calls(SVC_OPEN), 1u);
    // The open made before arming counts too: 1 open and 4 reads make 5.
    EXPECT_EQ(platform_calls(SVC_ANY), 5u);

    // Any service: the next call, whichever it is.
    platform_fail_call(SVC_ANY, 1, DOSERR_WRITE_FAULT);
    // Five calls have gone before, yet position 1 means this one. With no repeat count given the
    // injection is spent after one failure, so the same seek then succeeds.
    EXPECT_EQ(dos_seek(h, 0, DOS_SEEK_SET), -1);
    EXPECT_EQ(triple(last_error()), "29/5/4/2");
    EXPECT_EQ(dos_seek(h, 0, DOS_SEEK_SET), 0);

    platform_fail_reset();
    EXPECT_EQ(platform_calls(SVC_ANY), 0u);
    EXPECT_EQ(platform_injected(), 0u);
}

TEST_F(DosInjectTest, EveryServiceCanBeMadeToFail) {
    tree.write("F", "x");
    uint16_t word;
    uint8_t dta[DOS_FIND_RECORD_SIZE];
    dos_set_dta(dta);
    struct Case {
        DosService service;
        const char *name;
        // Cases that work on a path ignore the handle. Two of the lambdas capture word by
        // reference, which a plain function pointer could not hold.
        std::function<int32_t(int16_t)> call;
    } cases[] = {
        {SVC_CREATE, "create", [](int16_t) { return dos_create("G", 0); }},
        {SVC_OPEN, "open", [](int16_t) { return dos_open("F", 0); }},
        {SVC_CLOSE, "close", [](int16_t h) { return dos_close(h); }},
        {SVC_READ, "read", [](int16_t h) { return dos_read(h, nullptr, 0); }},
        {SVC_WRITE, "write", [](int16_t h) { return dos_write(h, "y", 1); }},
        {SVC_SEEK, "seek", [](int16_t h) { return dos_seek(h, 0, 0); }},
        {SVC_DUP, "dup", [](int16_t h) { return dos_dup(h); }},
        {SVC_COMMIT, "commit", [](int16_t h) { return dos_commit(h); }},
        {SVC_GET_TIME, "get_time", [&](int16_t h) { return dos_get_file_time(h, &word, &word); }},
        {SVC_SET_TIME, "set_time", [](int16_t h) { return dos_set_file_time(h, 0, 0x21); }},
        {SVC_FIND_FIRST, "find_first", [](int16_t) { return dos_find_first("F", 0); }},
        {SVC_DELETE, "delete", [](int16_t) { return dos_delete("F"); }},
        {SVC_RENAME, "rename", [](int16_t) { return dos_rename("F", "H"); }},
        {SVC_GET_ATTR, "get_attr", [&](int16_t) { return dos_get_attributes("F", &word); }},
        {SVC_SET_ATTR, "set_attr", [](int16_t) { return dos_set_attributes("F", 1); }},
        {SVC_CREATE_NEW, "create_new", [](int16_t) { return dos_create_new("G", 0); }},
    };
    for (const Case &c : cases) {
        platform_reset_files();
        // Opened before arming; otherwise the open case would spend its failure here and not in
        // the call under test.
        int16_t h = dos_open("F", 0x02);
        ASSERT_GE(h, 0);
        platform_fail_call(c.service, 1, DOSERR_DRIVE_NOT_READY);
        EXPECT_EQ(c.call(h), -1) << c.name;
        EXPECT_EQ(triple(last_error()), "21/5/7/2") << c.name;
        EXPECT_STREQ(platform_service_name(c.service), c.name);
    }
    // One for each of the 16 cases: platform_reset_files does not clear this counter.
    EXPECT_EQ(platform_injected(), 16u);
    EXPECT_STREQ(platform_service_name(SVC_ANY), "any");
    // Nothing was done by the failed calls.
    EXPECT_EQ(tree.read("F"), "x");
    EXPECT_FALSE(tree.exists("G"));
    EXPECT_FALSE(tree.exists("H"));
    struct stat st;
    ASSERT_EQ(stat(tree.at("F").c_str(), &st), 0);
    // The set_attr case asked for read-only, so a surviving owner write bit shows that it changed
    // nothing.
    EXPECT_TRUE(st.st_mode & S_IWUSR);
}

TEST_F(DosInjectTest, ACloseThatFailsStillGivesTheHandleBack) {
    tree.write("F", "x");
    int16_t h = dos_open("F", 0);
    platform_fail_call(SVC_CLOSE, 1, DOSERR_WRITE_FAULT);
    EXPECT_EQ(dos_close(h), -1);
    // The handle is already free after the injected failure, so this -1 is a genuine invalid
    // handle. The open below gets the same number again.
    EXPECT_EQ(dos_close(h), -1);
    EXPECT_EQ(last_error().code, DOSERR_INVALID_HANDLE);
    EXPECT_EQ(dos_open("F", 0), h);
}

TEST_F(DosInjectTest, AShortWriteWritesHalf) {
    int16_t h = dos_create("F", 0);
    platform_fail_call(SVC_WRITE, 1, INJECT_SHORT_WRITE);
    EXPECT_EQ(dos_write(h, "abcdefghij", 10), 5);
    EXPECT_EQ(last_error().code, 0); // no error: a full disk
    // The file position moved by the 5 bytes really written, so XY lands right after "abcde".
    EXPECT_EQ(dos_write(h, "XY", 2), 2);
    dos_close(h);
    EXPECT_EQ(tree.read("F"), "abcdeXY");
    // Only writes come up short.
    platform_fail_call(SVC_ANY, 1, INJECT_SHORT_WRITE);
    h = dos_open("F", 0x02);
    EXPECT_GE(h, 0);
    // Still the 1 from the write above: an open that meets a short-write injection succeeds and is
    // not counted as injected.
    EXPECT_EQ(platform_injected(), 1u);
}

TEST_F(DosInjectTest, TheEnvironmentArmsAnInjectionAndTheLogTellsIt) {
    std::string log = tree.at("fail.log");
    setenv("KSTPACK_FAIL_LOG", log.c_str(), 1);
    struct Case {
        const char *setting;
        DosService service;
        uint32_t nth;
        uint16_t code;
        uint32_t times;
    } cases[] = {
        {"open:2:32", SVC_OPEN, 2, 32, 1},
        {"write:1:short:3", SVC_WRITE, 1, INJECT_SHORT_WRITE, 3},
        {"any:3:21:2", SVC_ANY, 3, 21, 2},
    };
    for (const Case &c : cases) {
        // Restarts the counts, so that the create below is call 1 for an "any" setting.
        platform_fail_reset();
        setenv("KSTPACK_FAIL", c.setting, 1);
        hosted_fail_settings();
        // The armed injection fails exactly the calls it names.
        int16_t h = dos_create("F", 0);
        ASSERT_GE(h, 0) << c.setting;
        int failures = 0;
        for (int i = 0; i < 8; ++i) {
            int32_t r = c.service == SVC_WRITE ? dos_write(h, "ab", 2) : dos_seek(h, 0, 0);
            int16_t o = dos_open("F", 0);
            // A short write of 2 bytes returns 1, a full one 2 and a good seek 0, so only injected
            // results add to the sum.
            failures += (r == -1 || r == 1) + (o == -1);
            if (o >= 0) dos_close(o);
        }
        dos_close(h);
        EXPECT_EQ(failures, static_cast<int>(c.times)) << c.setting;
        EXPECT_EQ(platform_injected(), c.times) << c.setting;
    }
    // The log grows across the cases, and its number is the call's position in the armed count.
    // For "any:3:21:2" the create is 1, the first seek 2, the failed open 3 and the next seek 4.
    EXPECT_EQ(tree.read("fail.log"), "open 2 32\n"
                                     "write 1 65535\nwrite 2 65535\nwrite 3 65535\n"
                                     "open 3 21\nseek 4 21\n");

    // Malformed settings arm nothing: missing, empty or surplus fields, a position that is zero or
    // no number, an unknown service, or a code beyond 16 bits. F is still there from the cases
    // above, so the open can succeed.
    for (const char *bad : {"", "open", "open:x:32", "open:0:32", "nosuch:1:5",
                            "open:1:5:", "open:1:5:2:9", "open:1:70000"}) {
        platform_fail_reset();
        setenv("KSTPACK_FAIL", bad, 1);
        hosted_fail_settings();
        int16_t h = dos_open("F", 0);
        EXPECT_GE(h, 0) << bad;
        dos_close(h);
    }
}
