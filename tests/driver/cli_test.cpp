// SPDX-License-Identifier: MIT
// The command line: the options read, help, version and a bad argument
// leaving the tree untouched, the dry run answering as the real run does
// without changing a byte, and the installation with its manual page and
// documents.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include "driver/command_line.h"
#include "driver_support.h"
#include "support/tree_snapshot.h"

namespace {

const std::string USAGE =
    "Usage: kstpack [-nv] [/B] [-C DIR] [--drive X=DIR] [--dosbox-conf CONF]\n"
    "               [--keep-previous] [--log LOG] [--status FILE]\n";

// Runs kstpack with arguments as run_kstpack runs it without.
RunResult run_with(const HostTree &host, const std::vector<std::string> &args,
                   const std::map<std::string, std::string> &env = {}) {
    RunOptions options;
    options.cwd = host.dir();
    options.env = env;
    options.env["KSTPACK_DRIVE_C"] = host.tree.path();
    for (const char *name : {"KSTPACK_FAIL", "KSTPACK_FAIL_LOG"})
        if (!env.count(name)) options.unset.push_back(name);
    return run_program(KSTPACK_BINARY, args, options);
}

std::string version_line() {
    TempTree tree;
    RunOptions options;
    options.cwd = tree.path();
    return run_program(KSTPACK_BINARY, {"--version"}, options).out;
}

std::string build_directory() {
    return std::filesystem::path(KSTPACK_BINARY).parent_path().string();
}

bool have_program(const std::string &name) {
    return run_program("/bin/sh", {"-c", "command -v " + name}).status == 0;
}

} // namespace

// The command line as parse_command_line reads it.
CommandLine parsed(const std::vector<const char *> &args) {
    std::vector<char *> argv = {const_cast<char *>("C:\\KSTPACK.EXE")};
    for (const char *arg : args)
        argv.push_back(const_cast<char *>(arg));
    argv.push_back(nullptr);
    CommandLine line;
    parse_command_line(static_cast<int>(argv.size() - 1), argv.data(), &line);
    return line;
}

std::string text_of(const char *value) {
    return value ? value : "(none)";
}

TEST(CommandLine, ReadsTheOptionsAndStopsAtTheFirstUnknownArgument) {
    struct Case {
        std::vector<const char *> args;
        CommandAction action;
        bool dry_run;
        const char *bad;
    };
    const Case cases[] = {
        {{}, COMMAND_RUN, false, nullptr},
        {{"-n"}, COMMAND_RUN, true, nullptr},
        {{"--dry-run", "-n"}, COMMAND_RUN, true, nullptr},
        {{"-h"}, COMMAND_HELP, false, nullptr},
        {{"--help"}, COMMAND_HELP, false, nullptr},
        {{"/?"}, COMMAND_HELP, false, nullptr},
        {{"--version", "--help"}, COMMAND_HELP, false, nullptr},
        {{"-n", "--version"}, COMMAND_VERSION, true, nullptr},
        {{"--version"}, COMMAND_VERSION, false, nullptr},
        {{"--help", "--bogus"}, COMMAND_BAD, false, "--bogus"},
        {{"-n", "x", "-y"}, COMMAND_BAD, true, "x"},
        {{""}, COMMAND_BAD, false, ""},
        {{"-N"}, COMMAND_BAD, false, "-N"},
        {{"/h"}, COMMAND_BAD, false, "/h"},
        {{"-hn"}, COMMAND_BAD, false, "-hn"},
        {{"--dry"}, COMMAND_BAD, false, "--dry"},
        {{"--help=x"}, COMMAND_BAD, false, "--help=x"},
    };
    for (const Case &c : cases) {
        CommandLine line = parsed(c.args);
        std::string name = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(line.action, c.action) << name;
        EXPECT_EQ(line.dry_run, c.dry_run) << name;
        EXPECT_STREQ(line.bad_argument, c.bad) << name;
    }
}

// The switch of unattended runs, in its spellings; other letters after a
// slash stay unknown.
TEST(CommandLine, TheBatchSwitchInEachSpelling) {
    for (const char *argument : {"/B", "/b", "--batch"}) {
        CommandLine line = parsed({"-n", argument});
        EXPECT_EQ(line.action, COMMAND_RUN) << argument;
        EXPECT_TRUE(line.batch) << argument;
        EXPECT_TRUE(line.dry_run) << argument;
    }
    EXPECT_FALSE(parsed({"-n"}).batch);
    for (const char *argument : {"/BATCH", "-b", "--batch=yes", "/B/"})
        EXPECT_EQ(parsed({argument}).action, COMMAND_BAD) << argument;
}

// The options with a value, in each of their forms, and what is wrong with
// the bad ones.
TEST(CommandLine, TakesOptionValuesInEveryFormAndRefusesBadOnes) {
    struct Case {
        std::vector<const char *> args;
        CommandFault fault; // FAULT_NONE: the run, with the values below
        const char *bad;    // the argument named at fault
        const char *drive_c, *drive_d, *conf, *directory, *log;
    };
    const char *_ = nullptr;
    const Case cases[] = {
        {{"--drive", "C=/srv/bbs"}, FAULT_NONE, _, "/srv/bbs", _, _, _, _},
        {{"--drive=c=/srv/bbs"}, FAULT_NONE, _, "/srv/bbs", _, _, _, _},
        {{"--drive", "C:=/a=b"}, FAULT_NONE, _, "/a=b", _, _, _, _},
        {{"--drive", "C=/one", "--drive", "D=/d", "--drive", "c=/two"},
         FAULT_NONE,
         _,
         "/two",
         "/d",
         _,
         _,
         _},
        {{"--dosbox-conf", "dosbox.conf", "-n"}, FAULT_NONE, _, _, _, "dosbox.conf", _, _},
        {{"--dosbox-conf=/etc/d.conf"}, FAULT_NONE, _, _, _, "/etc/d.conf", _, _},
        {{"-C", "C:\\KST"}, FAULT_NONE, _, _, _, _, "C:\\KST", _},
        {{"-C/srv/bbs/KST"}, FAULT_NONE, _, _, _, _, "/srv/bbs/KST", _},
        {{"--directory", "KST"}, FAULT_NONE, _, _, _, _, "KST", _},
        {{"--directory=KST"}, FAULT_NONE, _, _, _, _, "KST", _},
        {{"--log", "kst.log"}, FAULT_NONE, _, _, _, _, _, "kst.log"},
        {{"--log=C:\\KST.LOG"}, FAULT_NONE, _, _, _, _, _, "C:\\KST.LOG"},
        {{"--log", "-n"}, FAULT_NONE, _, _, _, _, _, "-n"}, // a value is taken whatever it is
        {{"--drive"}, FAULT_NO_VALUE, "--drive", _, _, _, _, _},
        {{"--drive="}, FAULT_NO_VALUE, "--drive=", _, _, _, _, _},
        {{"--drive", "C"}, FAULT_BAD_DRIVE, "C", _, _, _, _, _},
        {{"--drive", "C="}, FAULT_BAD_DRIVE, "C=", _, _, _, _, _},
        {{"--drive", "CD=/x"}, FAULT_BAD_DRIVE, "CD=/x", _, _, _, _, _},
        {{"--drive", "1=/x"}, FAULT_BAD_DRIVE, "1=/x", _, _, _, _, _},
        {{"--drive", "=/x"}, FAULT_BAD_DRIVE, "=/x", _, _, _, _, _},
        {{"--drive", "C/x"}, FAULT_BAD_DRIVE, "C/x", _, _, _, _, _},
        {{"-C"}, FAULT_NO_VALUE, "-C", _, _, _, _, _},
        {{"-C", ""}, FAULT_NO_VALUE, "-C", _, _, _, _, _},
        {{"--log"}, FAULT_NO_VALUE, "--log", _, _, _, _, _},
        {{"--log="}, FAULT_NO_VALUE, "--log=", _, _, _, _, _},
        {{"--dosbox-conf"}, FAULT_NO_VALUE, "--dosbox-conf", _, _, _, _, _},
        {{"-C", "a", "--directory", "b"}, FAULT_TWICE, "--directory", _, _, _, _, _},
        {{"--log", "a", "--log=b"}, FAULT_TWICE, "--log=b", _, _, _, _, _},
        {{"--dosbox-conf", "a", "--dosbox-conf", "a"}, FAULT_TWICE, "--dosbox-conf", _, _, _, _, _},
        {{"--logfile", "x"}, FAULT_UNKNOWN, "--logfile", _, _, _, _, _},
        {{"--drives", "C=/x"}, FAULT_UNKNOWN, "--drives", _, _, _, _, _},
        {{"-c", "KST"}, FAULT_UNKNOWN, "-c", _, _, _, _, _},
        {{"--help", "--log"}, FAULT_NO_VALUE, "--log", _, _, _, _, _},
    };
    for (const Case &c : cases) {
        CommandLine line = parsed(c.args);
        std::string name;
        for (const char *arg : c.args)
            name += std::string(arg) + " ";
        EXPECT_EQ(line.fault, c.fault) << name;
        EXPECT_EQ(line.action, c.fault == FAULT_NONE ? COMMAND_RUN : COMMAND_BAD) << name;
        EXPECT_EQ(text_of(line.bad_argument), text_of(c.bad)) << name;
        if (c.fault != FAULT_NONE) continue;
        EXPECT_EQ(text_of(line.drives['C' - 'A']), text_of(c.drive_c)) << name;
        EXPECT_EQ(text_of(line.drives['D' - 'A']), text_of(c.drive_d)) << name;
        EXPECT_EQ(text_of(line.dosbox_conf), text_of(c.conf)) << name;
        EXPECT_EQ(text_of(line.directory), text_of(c.directory)) << name;
        EXPECT_EQ(text_of(line.log), text_of(c.log)) << name;
    }
}

TEST(CommandLine, HelpVersionAndABadArgumentTouchNothing) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out_start; // standard output begins so
        std::string err;
    };
    const Case cases[] = {
        {{"--help"}, 0, USAGE + "       kstpack -h | --help", ""},
        {{"-h"}, 0, USAGE + "       kstpack -h | --help", ""},
        {{"/?"}, 0, USAGE + "       kstpack -h | --help", ""},
        {{"-n", "--help"}, 0, USAGE + "       kstpack -h | --help", ""},
        {{"--version"}, 0, "kstpack 1.", ""},
        {{"--bogus"}, 2, "", "kstpack: unknown argument: --bogus\n" + USAGE},
        {{"-n", "now"}, 2, "", "kstpack: unknown argument: now\n" + USAGE},
        {{"--help", "-x"}, 2, "", "kstpack: unknown argument: -x\n" + USAGE},
        {{"--log"}, 2, "", "kstpack: --log needs a value\n" + USAGE},
        {{"-C", "a", "-C", "b"}, 2, "", "kstpack: -C is given twice\n" + USAGE},
        {{"--drive", "C"},
         2,
         "",
         "kstpack: bad --drive C: give a drive letter and a directory, as C=/srv/bbs\n"},
        {{"--drive", "C=/no/such/dir", "--log", "../kst.log"},
         2,
         "",
         "kstpack: bad --drive C=/no/such/dir: path not found\n"},
        {{"--drive", "C=NUL"}, 2, "", "kstpack: bad --drive C=NUL: path not found\n"},
        {{"--dosbox-conf", "/no/such.conf", "--log", "../kst.log"},
         2,
         "",
#ifdef _WIN32 // Windows, as DOS, tells a missing directory from a missing file
         "kstpack: cannot read /no/such.conf: path not found\n"},
#else
         "kstpack: cannot read /no/such.conf: file not found\n"},
#endif
        {{"-C", "C:\\NOWHERE", "--log", "../kst.log"},
         2,
         "",
         "kstpack: cannot change to C:\\NOWHERE: path not found\n"},
    };
    SampleHost sample = sample_host();
    HostTree host(sample);
    host.tree.write("KST/FIDO.$CG", "an unfinished copy");
    std::string before = tree_snapshot(host.tree.path());
    std::string log = host.tree.at("../calls.log");
    for (const Case &c : cases) {
        // Every file service would fail and be logged: none may be called.
        RunResult r = run_with(host, c.args,
                               {{"KSTPACK_FAIL", "any:1:5:4000000000"}, {"KSTPACK_FAIL_LOG", log}});
        EXPECT_EQ(r.status, c.status) << c.args[0];
        EXPECT_EQ(r.out.substr(0, c.out_start.size()), c.out_start) << c.args[0];
        EXPECT_EQ(r.err, c.err) << c.args[0];
        EXPECT_EQ(tree_snapshot(host.tree.path()), before) << c.args[0];
        EXPECT_FALSE(std::filesystem::exists(log)) << c.args[0] << ": " << read_file(log);
        std::filesystem::remove(log);
    }
}

// --status FILE: every end of a run that read it writes its status there
// last, in a file of its own making; a name that is there (here the Fido
// file itself) is left as it is and named on stderr, and the run stands.
TEST(CommandLine, StatusFileIsTheRunsLastWordInAFileOfItsOwn) {
    const std::string exists = "kstpack: cannot write the status file C:\\KST\\FIDO.CFG: "
                               "file exists\n";
    struct Case {
        const char *name;
        std::vector<std::string> args; // "@" is the status file's host path
        bool remove_config;            // no KESTRAN.DAT: a fatal exit
        bool packs;                    // the Fido file ends as the reference pack's
        int status;
        const char *written; // the status file's text, or null: none written
        std::string err;
    };
    const Case cases[] = {
        {"pack", {"--status", "@"}, false, true, 0, "0\n", ""},
        {"dry run", {"-n", "--status=@"}, false, false, 0, "0\n", ""},
        {"help", {"--status", "@", "--help"}, false, false, 0, "0\n", ""},
        {"fatal exit", {"--status", "@"}, true, false, 99, "99\n", ""},
        {"bad line after it", {"--status", "@", "--bogus"}, false, false, 2, "2\n", ""},
        {"bad line before it", {"--bogus", "--status", "@"}, false, false, 2, nullptr, ""},
        {"no directory", {"-C", "C:\\NOWHERE", "--status", "@"}, false, false, 2, "2\n", ""},
        {"the Fido file", {"--status", "C:\\KST\\FIDO.CFG"}, false, true, 0, nullptr, exists},
    };
    SampleHost sample = sample_host();
    HostTree reference(sample);
    ASSERT_EQ(run_kstpack(reference).status, 0);
    for (const Case &c : cases) {
        HostTree host(sample);
        if (c.remove_config) std::filesystem::remove(host.path("KESTRAN.DAT"));
        std::string status_file = host.tree.at("kst.st");
        std::vector<std::string> args = c.args;
        for (std::string &arg : args) {
            if (arg == "@") arg = status_file;
            if (arg == "--status=@") arg = "--status=" + status_file;
        }
        RunResult r = run_with(host, args);
        EXPECT_EQ(r.status, c.status) << c.name;
        if (c.written) {
#ifdef _WIN32
            std::string text = c.written;
            EXPECT_EQ(read_file(status_file), text.substr(0, text.size() - 1) + "\r\n") << c.name;
#else
            EXPECT_EQ(read_file(status_file), c.written) << c.name;
#endif
        } else {
            EXPECT_FALSE(std::filesystem::exists(status_file)) << c.name;
        }
        if (!c.err.empty()) {
            EXPECT_NE(r.err.find(c.err), std::string::npos) << c.name << r.err;
        }
        if (c.packs) {
            EXPECT_EQ(host.read(SAMPLE_FIDO_FILE), reference.read(SAMPLE_FIDO_FILE)) << c.name;
        }
    }
    // A status file left by another run is not this run's proof.
    HostTree host(sample);
    host.tree.write("kst.st", "left");
    RunResult r = run_with(host, {"--status", host.tree.at("kst.st")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(host.tree.read("kst.st"), "left");
    EXPECT_NE(r.err.find("cannot write the status file "), std::string::npos) << r.err;
}

// The program that ships reads none of the test variant's start-up
// settings: given every one of them, its run is the run without them (the
// one these settings would make fail at its first file call, with no heap
// at all, logging each failure), while the test variant, given the same,
// fails.
TEST(CommandLine, TheShippedProgramReadsNoTestSetting) {
    SampleHost sample = sample_host();
    HostTree plain(sample), set(sample), test(sample);
    const std::map<std::string, std::string> settings = {{"KSTPACK_FAIL", "any:1:5:4000000000"},
                                                         {"KSTPACK_FAIL_LOG", "fail.log"},
                                                         {"KSTPACK_TICKS", "step"},
                                                         {"KSTPACK_NEAR_HEAP", "0"},
                                                         {"KSTPACK_FAR_HEAP", "0"}};
    // The failure log goes into the tree's own root, beside KST.
    auto run = [&](const char *program, const HostTree &host, bool with_settings) {
        RunOptions options;
        options.cwd = host.dir();
        options.env["KSTPACK_DRIVE_C"] = host.tree.path();
        for (const auto &[name, value] : settings) {
            if (!with_settings)
                options.unset.push_back(name);
            else
                options.env[name] = name == "KSTPACK_FAIL_LOG" ? host.tree.at(value) : value;
        }
        return run_program(program, {}, options);
    };
    RunResult without = run(KSTPACK_SHIPPED_BINARY, plain, false);
    RunResult with = run(KSTPACK_SHIPPED_BINARY, set, true);
    EXPECT_EQ(without.status, 0);
    EXPECT_EQ(with.status, without.status);
    EXPECT_EQ(with.out, without.out);
    EXPECT_EQ(with.err, without.err);
    EXPECT_EQ(set.read(SAMPLE_FIDO_FILE), plain.read(SAMPLE_FIDO_FILE));
    EXPECT_NE(with.out.find("removed"), std::string::npos);
    EXPECT_FALSE(set.tree.exists("fail.log"));
    RunResult variant = run(KSTPACK_BINARY, test, true);
    EXPECT_NE(variant.status, 0);
    EXPECT_TRUE(test.tree.exists("fail.log"));
}

TEST(CommandLine, HelpNamesWhatASysopNeedsAndFitsATerminal) {
    TempTree tree;
    RunOptions options;
    options.cwd = tree.path();
    RunResult r = run_program(KSTPACK_BINARY, {"--help"}, options);
    EXPECT_EQ(r.status, 0);
    for (const char *word : {"KESTRAN.DAT",
                             "PATH",
                             "KSTPACK_DRIVE_X",
                             "FIDO.$CG",
                             "tmp.cfg",
                             "ENDKST",
                             "--dry-run",
                             "--batch",
                             "--version",
                             "/?",
                             " 0 ",
                             " 1 ",
                             " 2 ",
                             " 3 ",
                             "99",
                             "--drive",
                             "--dosbox-conf",
                             "--directory",
                             "--log",
                             "--status",
                             "--verbose",
                             "stderr",
                             "cannot be set up",
                             "bitmap"})
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
    size_t lines = 0, start = 0;
    for (size_t end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1, ++lines)
        EXPECT_LE(end - start, 79u) << r.out.substr(start, end - start);
    EXPECT_LE(lines, 24u) << "more than a screen";
    EXPECT_FALSE(tree.exists("ENDKST"));
}

// The hosts of the dry-run cases: a change to the sample, then to its tree.
void keep_sample(SampleHost *) {}
void disable_fido(SampleHost *sample) {
    sample->fido_enabled = false;
}
void omit_fido_file(SampleHost *sample) {
    sample->write_fido_file = false;
}
void leave_tree(const HostTree &) {}
void add_unfinished_copy(const HostTree &host) {
    host.tree.write("KST/FIDO.$CG", "unfinished");
}
void leave_copy_alone(const HostTree &host) {
    std::filesystem::rename(host.path(SAMPLE_FIDO_FILE), host.dir() + "/FIDO.$CG");
}
void add_long_tmp_cfg(const HostTree &host) {
    host.tree.write("KST/TMP.CFG", std::string(5000, 'x'));
}
void remove_add_file(const HostTree &host) {
    std::filesystem::remove(host.path("CNAMES.ADD"));
}
void cut_add_file(const HostTree &host) {
    std::filesystem::resize_file(host.path("CNAMES.ADD"), 512);
}
void make_fido_read_only(const HostTree &host) {
    chmod(host.path(SAMPLE_FIDO_FILE).c_str(), 0444);
}

// Each case runs real on one tree and dry on an equal one: the same status,
// standard output and standard error, and the dry tree left as it was.
TEST(DryRunProgram, AnswersAsTheRealRunAndChangesNothing) {
    struct Case {
        const char *name;
        void (*shape)(SampleHost *);
        void (*prepare)(const HostTree &);
        std::map<std::string, std::string> env;
        int status;
    };
    const Case cases[] = {
        {"sample", keep_sample, leave_tree, {}, 0},
        {"an unfinished copy beside the file", keep_sample, add_unfinished_copy, {}, 0},
        {"a copy left without the file", keep_sample, leave_copy_alone, {}, 0},
        {"a tmp.cfg of an earlier run", keep_sample, add_long_tmp_cfg, {}, 0},
        {"no CNAMES.ADD", keep_sample, remove_add_file, {}, 99},
        {"CNAMES.ADD cut before a Fido conference", keep_sample, cut_add_file, {}, 1},
        {"fido disabled", disable_fido, leave_tree, {}, 0},
        {"no Fido file", omit_fido_file, leave_tree, {}, 0},
        {"a read-only Fido file", keep_sample, make_fido_read_only, {}, 1},
        {"a failed rename", keep_sample, leave_tree, {{"KSTPACK_FAIL", "rename:1:5"}}, 1},
        {"a full disk", keep_sample, leave_tree, {{"KSTPACK_FAIL", "write:1:short"}}, 1},
    };
    for (const Case &c : cases) {
        SampleHost sample = sample_host();
        c.shape(&sample);
        HostTree real_host(sample), dry_host(sample);
        c.prepare(real_host);
        c.prepare(dry_host);
        std::string before = tree_snapshot(dry_host.tree.path());
        RunResult real = run_with(real_host, {}, c.env);
        RunResult dry = run_with(dry_host, {"--dry-run"}, c.env);
        EXPECT_EQ(real.status, c.status) << c.name << ": " << real.err;
        EXPECT_EQ(dry.status, real.status) << c.name;
        EXPECT_EQ(dry.out, real.out) << c.name;
        EXPECT_EQ(dry_run_err_as_real(dry), real.err) << c.name;
        EXPECT_EQ(tree_snapshot(dry_host.tree.path()), before) << c.name;
        if (c.status != 99) {
            EXPECT_NE(real.out.find("\ndone.\n"), std::string::npos) << c.name;
        }
    }
}

TEST(DryRunProgram, ShowsTheRemovalsOfTheSample) {
    HostTree host(sample_host());
    std::string before = tree_snapshot(host.tree.path());
    RunResult r = run_with(host, {"-n"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, run_output(sample_removals()));
    EXPECT_EQ(tree_snapshot(host.tree.path()), before);
}

// The fatal exit's report stays on the screen; ENDKST is not written.
TEST(DryRunProgram, AFatalErrorWritesNoReportFile) {
    HostTree host(sample_host());
    std::filesystem::remove(host.path("KESTRAN.DAT"));
    std::string before = tree_snapshot(host.tree.path());
    RunResult r = run_with(host, {"-n"}, {{"PATH", host.tree.at("empty-path")}});
    EXPECT_EQ(r.status, 99);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Unable to open KESTRAN.DAT"), std::string::npos) << r.err;
    EXPECT_EQ(tree_snapshot(host.tree.path()), before);
}

// Another node's sharing mode stops the dry run where it stops the real one.
TEST(DryRunProgram, AFidoFileANodeHoldsIsReportedAsByTheRealRun) {
    for (bool dry : {false, true}) {
        HostTree host(sample_host());
        HeldFile holder(host, SAMPLE_FIDO_PATH, 0x20); // read, deny write
        ASSERT_TRUE(holder.held()) << holder.answer();
        std::string before = tree_snapshot(host.tree.path());
        std::vector<std::string> args;
        if (dry) args.push_back("--dry-run");
        RunResult r = run_with(host, args);
        EXPECT_EQ(r.status, 1) << dry;
        EXPECT_EQ(dry ? dry_run_err_as_real(r) : r.err,
                  "kstpack: cannot replace C:\\KST\\FIDO.CFG: sharing violation; run again later\n")
            << dry;
        if (dry) {
            EXPECT_EQ(tree_snapshot(host.tree.path()), before);
        }
    }
}

TEST(Install, PutsTheProgramItsManualPageAndItsDocumentsUnderThePrefix) {
    if (!have_program("cmake")) GTEST_SKIP() << "cmake is not on PATH";
    TempTree prefix;
    // The DOS program's component, which builds KSTPACK.EXE, is the
    // packaging test's (tests/packaging).
    RunResult r =
        run_program("/bin/sh", {"-c", "cmake --install \"$0\" --component program --prefix \"$1\"",
                                build_directory(), prefix.path()});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::string program = prefix.at("bin/kstpack");
    std::string page = prefix.at("share/man/man1/kstpack.1.gz");
    ASSERT_EQ(access(program.c_str(), X_OK), 0) << program;
    ASSERT_TRUE(prefix.exists("share/man/man1/kstpack.1.gz"));
    for (const char *document :
         {"README.md", "copyright", "changelog.gz", "docs/dos-build.md", "examples/kstpack.service",
          "examples/kstpack.timer", "examples/kstpack.cron", "examples/kstpack-nightly"})
        EXPECT_TRUE(prefix.exists(std::string("share/doc/kstpack/") + document)) << document;
    // The examples run the program where this install put it.
    EXPECT_NE(prefix.read("share/doc/kstpack/examples/kstpack.service")
                  .find("\nExecStart=" + program + " "),
              std::string::npos);
    EXPECT_NE(prefix.read("share/doc/kstpack/examples/kstpack-nightly").find("\n" + program + " "),
              std::string::npos);

    RunOptions options;
    options.cwd = prefix.path();
    RunResult version = run_program(program, {"--version"}, options);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, version_line());
    // The page is dated and versioned in its title line; the version must be this one.
    RunResult unpacked = run_program("/bin/sh", {"-c", "gzip -dc \"$0\"", page});
    ASSERT_EQ(unpacked.status, 0) << unpacked.err;
    std::string text = unpacked.out;
    std::string number = version.out.substr(std::string("kstpack ").size());
    number.pop_back();
    EXPECT_NE(text.substr(0, text.find('\n')).find("\"kstpack " + number + "\""), std::string::npos)
        << text.substr(0, text.find('\n'));
    for (const char *section : {".SH NAME", ".SH SYNOPSIS", ".SH DESCRIPTION", ".SH OPTIONS",
                                ".SH ENVIRONMENT", ".SH FILES", ".SH EXIT STATUS", ".SH EXAMPLES"})
        EXPECT_NE(text.find(section), std::string::npos) << section;

    if (!have_program("groff")) GTEST_SKIP() << "groff is missing (package groff-base)";
    RunResult lint =
        run_program("/bin/sh", {"-c", "gzip -dc \"$0\" | groff -man -Tutf8 -ww -z", page});
    EXPECT_EQ(lint.status, 0);
    EXPECT_EQ(lint.err, "") << "groff warns about the manual page";
}
