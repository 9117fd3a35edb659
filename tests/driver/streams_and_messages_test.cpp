// SPDX-License-Identifier: MIT
// The program's standard streams as a shell hands them over (closed, on a
// full device, shared in one log, a terminal) and the lines it owes the user:
// the warning for a cut CNAMES.@@@, a Fido path on a missing drive, and
// files used without the sharing locks.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <initializer_list>
#ifndef _WIN32
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "driver/failure_report.h"
#include "driver/fido_pack.h"
#include "driver/fido_record.h"
#include "driver_support.h"
#include "platform/seams.h"
#include "support/host_calls.h"
#include "support/scratch_host.h"

namespace {

// Expected stderr line when the Fido file is read-only. It is put together at start-up because
// read_only_hint supplies the middle part.
const std::string REPLACE_REFUSED = "kstpack: cannot replace C:\\KST\\FIDO.CFG: access denied "
                                    "(read-only: " +
                                    read_only_hint("C:\\KST\\FIDO.CFG") +
                                    " makes it writable); fix this first\n";
// Expected when output written to /dev/full is lost. On its own it goes with status 3; after a
// failed replacement it follows REPLACE_REFUSED and the status stays 1.
const char *const STDOUT_FULL = "kstpack: cannot write standard output: disk full\n";

// Runs kstpack through the shell with its standard streams redirected as in
// redirections (after the program's arguments), in the host's directory.
RunResult run_redirected(const HostTree &host, const std::string &redirections) {
    // The shell's exec puts kstpack in the shell's own process, so the status returned is the
    // program's. The single quotes let the path hold spaces, but it must hold no single quote. The
    // redirections stay outside them, so the shell expands $LOGS, and program arguments such as
    // --help can be passed in the same string.
    RunOptions options;
    options.cwd = host.dir();
    options.env["KSTPACK_DRIVE_C"] = host.tree.path();
    options.unset = {"KSTPACK_FAIL", "KSTPACK_FAIL_LOG"};
    return run_program(
        "/bin/sh", {"-c", std::string("exec '") + KSTPACK_BINARY + "' " + redirections}, options);
}

// Takes away the owner's write bit alone; the other permission bits stay as they were.
void make_read_only(const HostTree &host, const char *name) {
    std::filesystem::permissions(host.path(name), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
}

TEST(StandardStreams, RedirectionsLeaveTheHostsFilesAndTellOfLostOutput) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    SampleHost sample = sample_host();
    SampleHost short_add = sample_host();
    short_add.conferences[5].fido = false;
    short_add.add_records = 5; // a warning on stderr: conference 5 reads as not Fido
    // The failure goes in just before the closing "\ndone.\n", the order a shared log must show.
    // The extra newline in front ends the progress line standing there. It is expected only when
    // both streams share one file: the row with a file for each has neither log nor error holding
    // it.
    const std::string out_and_failure =
        run_output(sample_removals())
            .insert(run_output(sample_removals()).size() - std::string("\ndone.\n").size(),
                    std::string("\n") + REPLACE_REFUSED);
    const std::vector<size_t> short_add_kept = {0, 2};
    // Recognised below by its address, not by being empty: an empty list of kept records could
    // also mean a packed file with every record dropped.
    const std::vector<size_t> untouched = {};
    struct {
        const char *label;
        const SampleHost &host;
        bool read_only_fido; // the replacement fails
        std::string redirections;
        int status;
        std::string out, err;            // through the pipes
        std::string log, error;          // what the files "log" and "error" hold
        const std::vector<size_t> &kept; // untouched: the Fido file stays as it was
    } cases[] = {
        {"stdout closed", sample, false, ">&-", 0, "", "", "", "", sample_kept()},
        {"all three closed, with a warning", short_add, false, "<&- >&- 2>&-", 0, "", "", "", "",
         short_add_kept},
        {"stdout full", sample, false, ">/dev/full", 3, "", STDOUT_FULL, "", "", sample_kept()},
        {"help to a full stdout", sample, false, "--help >/dev/full", 3, "", STDOUT_FULL, "", "",
         untouched},
        {"stdout full and no replacement", sample, true, ">/dev/full", 1, "",
         std::string(REPLACE_REFUSED) + STDOUT_FULL, "", "", untouched},
        {"one log for both", sample, true, ">\"$LOGS/log\" 2>&1", 1, "", "", out_and_failure, "",
         untouched},
        {"a file for each", sample, true, ">\"$LOGS/log\" 2>\"$LOGS/error\"", 1, "", "",
         run_output(sample_removals()), REPLACE_REFUSED, untouched},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        HostTree host(c.host);
        if (c.read_only_fido) make_read_only(host, SAMPLE_FIDO_FILE);
        TempTree logs;
        // run_redirected takes no environment of its own, so the variable is set in this process
        // for the shell to inherit, and removed right after the run. The logs lie outside the
        // host's tree, apart from the files checked below.
        set_variable("LOGS", logs.path());
        RunResult r = run_redirected(host, c.redirections);
        unset_variable("LOGS");
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(logs.read("log"), c.log);
        // A row that redirects to neither file expects both reads to give an empty string.
        EXPECT_EQ(logs.read("error"), c.error);
        // Nothing the program wrote reached the host's own files.
        EXPECT_TRUE(host.read("CNAMES.@@@") == cnames_main_bytes(c.host));
        EXPECT_TRUE(host.read("CNAMES.ADD") == cnames_add_bytes(c.host));
        EXPECT_TRUE(host.read("KESTRAN.DAT") == kestran_dat_bytes(c.host));
        // The fatal exit leaves an ENDKST in the current directory, so its absence shows that
        // closed or full streams did not lead there.
        EXPECT_FALSE(host.exists("ENDKST"));
        std::string fido =
            &c.kept == &untouched ? fido_file_bytes(c.host) : packed_fido(c.host, c.kept);
        EXPECT_TRUE(host.read(SAMPLE_FIDO_FILE) == fido);
    }
}

// Runs kstpack with standard output and standard error on a new terminal;
// what the terminal showed. Linux's pseudo-terminals; a Windows console is
// no stream the test can read back.
std::string run_on_terminal(const HostTree &host) {
#ifdef _WIN32
    (void)host;
    // The caller compares with this exact text to skip the test, so it must match the returns
    // below.
    return "no terminal";
#else
    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
    // The other side can be opened only after grantpt and unlockpt.
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return "no terminal";
    int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    if (slave < 0) return "no terminal";
    posix_spawn_file_actions_t actions;
    // The child carries these out in the order they are added: input from /dev/null, then output
    // and errors both on the terminal, so the text read back holds the two in the order written.
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, slave, 1);
    posix_spawn_file_actions_adddup2(&actions, slave, 2);
    posix_spawn_file_actions_addclose(&actions, master);
    // The change of directory comes before the program is started, so a relative program path
    // would be looked up from the host's directory.
    posix_spawn_file_actions_addchdir_np(&actions, host.dir().c_str());
    std::vector<std::string> env = child_environment({{"KSTPACK_DRIVE_C", host.tree.path()}},
                                                     {"KSTPACK_FAIL", "KSTPACK_FAIL_LOG"});
    // These pointers lead into the strings of env, which must stay alive and unchanged until
    // posix_spawn returns. The list ends with a null pointer.
    std::vector<char *> envp;
    for (std::string &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = KSTPACK_BINARY;
    char *argv[] = {program.data(), nullptr};
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // While this process held its own descriptor for the terminal, the read loop below would wait
    // for ever after the program's exit.
    close(slave);
    // Stays empty when the program could not be started, so the caller's expectations fail instead
    // of the test being skipped.
    std::string shown;
    if (spawned == 0) {
        char chunk[4096];
        ssize_t n;
        // The master reads EIO once the program's end closed the terminal.
        while ((n = read(master, chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR))
            if (n > 0) shown.append(chunk, static_cast<size_t>(n));
        // Waiting comes after reading: a program with more output than the terminal buffers would
        // block until somebody read it. The exit status is not looked at.
        int status;
        waitpid(pid, &status, 0);
    }
    close(master);
    return shown;
#endif
}

TEST(RemovalNames, ShowControlCharactersOnATerminalOnly) {
    SampleHost sample = sample_host();
    // On the terminal ESC shows as ^[, BEL (7) as ^G and DEL (0x7f) as ^?. Conference 1 is kept,
    // so only the first record gives a removal line.
    sample.fido_records = {{3, "\x1b[2J\x1b]0;OWNED\x07GONE\x7f"}, {1, "FIDO NETMAIL"}};
    HostTree host(sample);
    std::string shown = run_on_terminal(host);
    if (shown == "no terminal") GTEST_SKIP() << "no pseudo-terminal to run on";
    EXPECT_NE(shown.find("removed     3 ^[[2J^[]0;OWNED^GGONE^?..."), std::string::npos) << shown;
    EXPECT_EQ(shown.find('\x1b'), std::string::npos);

    // The same records through a pipe: the name must arrive with its raw bytes, so that a script
    // reading the output gets the real name.
    HostTree piped(sample);
    RunResult r = run_kstpack(piped);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, run_output({removed(3, sample.fido_records[0].name)}));
}

// The letter after the caret is the byte with bit 0x40 flipped: 0x01 gives A (0x41), 0x1f gives _
// (0x5f) and 0x7f gives ? (0x3f). A caret already in the name passes unchanged, and so do bytes
// from 0x80 up.
TEST(RemovalNames, CaretNotationCoversTheControlCharactersOnly) {
    struct {
        std::string name, shown;
    } cases[] = {
        {"PLAIN ^ NAME", "PLAIN ^ NAME"},
        {"\x01\x1f", "^A^_"},
        {"A\x1b[1mB", "A^[[1mB"},
        {"\x7f", "^?"},
        {"\x80\xe9\xff", "\x80\xe9\xff"}, // the host's code page letters
        {std::string(FIDO_NAME_ROOM, '\x1b'), std::string(FIDO_NAME_ROOM, '\x1b')},
    };
    // The last row is the longest name made of control characters alone. Each becomes two
    // characters, so the room must hold twice FIDO_NAME_ROOM and the closing null. The index is
    // tied to the row's place in the table.
    cases[5].shown.clear();
    for (size_t i = 0; i < FIDO_NAME_ROOM; ++i)
        cases[5].shown += "^[";
    for (const auto &c : cases) {
        char room[FIDO_VISIBLE_NAME_ROOM];
        visible_name(c.name.c_str(), static_cast<uint16_t>(c.name.size()), room);
        EXPECT_EQ(std::string(room), c.shown);
    }
}

TEST(ConferenceWarnings, ACutCnamesFileIsNamedAndAnEvenOneIsNot) {
    const std::string warning = "kstpack: warning: C:\\KST\\CNAMES.@@@ holds 3 whole records for 6 "
                                "conferences; conferences 3 to 5 read as not Fido and their "
                                "records will be dropped\n";
    struct {
        const char *label;
        size_t tail; // bytes of record 3 left
        std::string err;
    } cases[] = {{"ends inside record 3", 100, warning}, {"ends after record 2", 0, ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        SampleHost sample = sample_host();
        HostTree host(sample);
        // The file is 2 bytes and then records of 548: three whole ones end at 1646. With a tail
        // of 100 the file is 1746 bytes long and ends inside record 3, which brings the warning;
        // at 1646 the same records are dropped silently.
        std::filesystem::resize_file(host.path("CNAMES.@@@"), 2 + 3 * 548 + c.tail);
        RunResult r = run_kstpack(host);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, c.err);
        // PROGRAMMING, conference 5, lies past the end and goes.
        EXPECT_EQ(r.out, run_output({removed(3, "LOCAL CHAT"), removed(1, "FIDO NETMAIL"),
                                     removed(4, "OLD ECHO"), removed(5, "PROGRAMMING"),
                                     removed(9, "GONE CONFERENCE"), removed(-1, "STRAY")}));
        EXPECT_EQ(host.read(SAMPLE_FIDO_FILE), packed_fido(sample, {0, 2}));
    }
}

#ifndef _WIN32 // on Windows an unmapped C: is Windows' own drive
// -C on a drive nothing maps says so, with the hint the pack's and the
// fatal exit's lines give (fatal_explain_test.cpp).
TEST(UnmappedDrive, DashCNamesItAndHowToMapIt) {
    TempTree dir;
    RunOptions options;
    options.cwd = dir.path();
    options.unset = {"KSTPACK_DRIVE_C", "KSTPACK_FAIL", "KSTPACK_FAIL_LOG"};
    // The first list names its type and the second takes it from there. With -n in front the
    // refusal must be the same, status 2 included.
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"-C", "C:\\KST"}, {"-n", "-C", "C:\\KST"}}) {
        RunResult r = run_program(KSTPACK_BINARY, args, options);
        EXPECT_EQ(r.status, 2) << args[0];
        EXPECT_EQ(r.err, "kstpack: cannot change to C:\\KST: invalid drive C: (" +
                             unmapped_hint('C') + ")\n")
            << args[0];
    }
}
#endif

TEST(FidoPath, OnADriveThatDoesNotExistIsNamedWithTheDrive) {
    SampleHost sample = sample_host();
    HostTree host(sample);
    std::string dat = kestran_dat_bytes(sample);
    size_t at = dat.find(SAMPLE_FIDO_PATH);
    ASSERT_NE(at, std::string::npos);
    // Only the drive letter changes, so the length of the line and the place of all others in
    // KESTRAN.DAT stay the same.
    dat[at] = 'D';
    host.tree.write(std::string(SAMPLE_HOST_DIR) + "/KESTRAN.DAT", dat);
    RunOptions options;
    options.cwd = host.dir();
    options.env["KSTPACK_DRIVE_C"] = host.tree.path();
    // A mapping for D: inherited from the caller's environment would make the drive exist.
    options.unset = {"KSTPACK_DRIVE_D", "KSTPACK_FAIL", "KSTPACK_FAIL_LOG"};
    RunResult r = run_program(KSTPACK_BINARY, {}, options);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, run_output());
    EXPECT_EQ(r.err, "kstpack: cannot look for D:\\KST\\FIDO.CFG: invalid drive D: (" +
                         unmapped_hint('D') + "); fix this first\n");
    // The file of the same name on C: must not be taken in place of the missing one.
    EXPECT_EQ(host.read(SAMPLE_FIDO_FILE), fido_file_bytes(sample));
}

// The pack in this process, on a file system that takes the sharing locks
// or one that cannot.
TEST(SharingLocks, APackWithoutThemEndsWithOneWarning) {
    SampleHost sample = sample_host();
    struct {
        int refused_errno;
        std::string err;
    } cases[] = {
        {EOPNOTSUPP, "kstpack: warning: the file system cannot take the sharing locks, so this "
                     "run used its files without keeping other nodes of the host out of them\n"},
        {0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.refused_errno);
        HostTree host(sample);
        ScratchHost scratch(host.dir(), {{'C', host.tree.path()}});
        // The setting holds for the whole process, so it must be made before the store opens its
        // files and put back to 0 at the end of each round, or later tests would run without
        // locks.
        platform_refuse_share_locks(c.refused_errno);
        testing::internal::CaptureStdout();
        {
            // The inner block destroys the store before the captured output is collected and the
            // warning is asked for.
            HostStore store;
            EXPECT_EQ(store.pack(), 0);
        }
        testing::internal::GetCapturedStdout();
        // Errors are captured around this one call, so the comparison proves a single line for the
        // whole run, or none when the locks were taken.
        testing::internal::CaptureStderr();
        warn_unguarded_sharing();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
        EXPECT_EQ(host.read(SAMPLE_FIDO_FILE), packed_fido(sample, sample_kept()));
        platform_refuse_share_locks(0);
    }
}

} // namespace
