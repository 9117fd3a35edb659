// SPDX-License-Identifier: MIT
// Whole runs that find the host through the command line: drives from a
// DOSBox configuration or --drive, the directory from -C, and the log.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "driver_support.h"
#include "support/host_calls.h"
#include "support/tree_snapshot.h"

namespace {

// Runs kstpack in cwd with no KSTPACK_DRIVE_ variable but those of env.
RunResult run_in(const std::string &cwd, const std::vector<std::string> &args,
                 const std::map<std::string, std::string> &env = {}) {
    RunOptions options;
    options.cwd = cwd;
    options.env = env;
    options.unset = {"KSTPACK_FAIL", "KSTPACK_FAIL_LOG"};
    for (char d = 'A'; d <= 'Z'; ++d) {
        std::string name = std::string("KSTPACK_DRIVE_") + d;
        if (!env.count(name)) options.unset.push_back(name);
    }
    return run_program(KSTPACK_BINARY, args, options);
}

// The lines of a log, each checked to start with a date and a time.
std::vector<std::string> log_lines(const std::string &path) {
    std::vector<std::string> lines;
    std::string text = host_text(read_file(path));
    static const std::regex STAMP(
        "[0-9]{4}-[01][0-9]-[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9] ");
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1) {
        std::string line = text.substr(start, end - start);
        EXPECT_TRUE(std::regex_search(line, STAMP, std::regex_constants::match_continuous)) << line;
        lines.push_back(line.size() > 20 ? line.substr(20) : line);
    }
    return lines;
}

// The log's lines but those of dropped records, which verbose_test.cpp
// checks.
std::vector<std::string> log_lines_but_drops(const std::string &path) {
    std::vector<std::string> lines;
    for (const std::string &line : log_lines(path))
        if (line.rfind("kstpack: dropped ", 0) != 0) lines.push_back(line);
    return lines;
}

} // namespace

// Each way reaches the sample's host from a directory outside it and packs
// it as the plain run with KSTPACK_DRIVE_C does.
TEST(HostSetupRun, DrivesFromTheCommandLineAndTheDirectoryFromC) {
    struct Case {
        const char *why;
        std::string conf; // "@ROOT@" stands for the drive's directory
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
    };
    const Case cases[] = {
        {"a DOSBox configuration and -C on a drive",
         "[sdl]\noutput=surface\n[autoexec]\nmount c \"@ROOT@\" -freesize 1024\nc:\ncd \\KST\n",
         {"--dosbox-conf", "@CONF@", "-C", "C:\\KST"},
         {}},
        {"--drive and -C on a host directory", "", {"--drive", "c=@ROOT@", "-C", "@ROOT@/KST"}, {}},
        {"the configuration beats the environment",
         "[autoexec]\nmount c /nonexistent\nmount c @ROOT@\n",
         {"--dosbox-conf=@CONF@", "--directory=C:KST"},
         {{"KSTPACK_DRIVE_C", "/"}}},
        {"--drive beats the configuration",
         "[autoexec]\nmount c /\nimgmount d d.iso\n",
         {"--drive", "C:=@ROOT@", "--dosbox-conf", "@CONF@", "-CC:\\KST"},
         {}},
    };
    SampleHost sample = sample_host();
    HostTree plain(sample);
    ASSERT_EQ(run_kstpack(plain).status, 0);
    for (const Case &c : cases) {
        HostTree host(sample);
        TempTree elsewhere;
        auto fill = [&](std::string text) {
            for (const auto &[mark, value] :
                 {std::pair<std::string, std::string>{"@ROOT@", host.tree.path()},
                  {"@CONF@", elsewhere.at("dosbox.conf")}})
                for (size_t at; (at = text.find(mark)) != std::string::npos;)
                    text.replace(at, mark.size(), value);
            return text;
        };
        elsewhere.write("dosbox.conf", fill(c.conf));
        std::vector<std::string> args;
        for (const std::string &arg : c.args)
            args.push_back(fill(arg));
        args.push_back("--log");
        args.push_back(elsewhere.at("kst.log"));
        RunResult r = run_in(elsewhere.path(), args, c.env);
        EXPECT_EQ(r.status, 0) << c.why << ": " << r.err;
        EXPECT_EQ(r.out, run_output(sample_removals())) << c.why;
        EXPECT_EQ(r.err, "") << c.why;
        EXPECT_EQ(host.read(SAMPLE_FIDO_FILE), plain.read(SAMPLE_FIDO_FILE)) << c.why;
        EXPECT_FALSE(host.exists("tmp.cfg")) << c.why;
        EXPECT_EQ(log_lines_but_drops(elsewhere.at("kst.log")),
                  std::vector<std::string>{"status 0, 3 kept, 5 removed, C:\\KST\\FIDO.CFG"})
            << c.why;
        std::vector<std::string> left;
        for (const auto &entry : std::filesystem::directory_iterator(elsewhere.path()))
            left.push_back(entry.path().filename().string());
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"dosbox.conf", "kst.log"})) << c.why;
    }
}

TEST(HostSetupRun, TheLogKeepsEachRunsLineAndItsFailureLines) {
    HostTree host(sample_host());
    std::string log = host.tree.at("kst.log");
    std::string fido = host.path(SAMPLE_FIDO_FILE);
    chmod(fido.c_str(), 0444);
    RunResult failed = run_in(host.dir(), {"--log", log, "--drive", "C=" + host.tree.path()});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, "kstpack: cannot replace C:\\KST\\FIDO.CFG: access denied (read-only: " +
                              read_only_hint("C:\\KST\\FIDO.CFG") +
                              " makes it writable); fix this first\n");
    chmod(fido.c_str(), 0644);
    EXPECT_EQ(run_in(host.dir(), {"--log=" + log, "--drive", "C=" + host.tree.path()}).status, 0);
    EXPECT_EQ(run_in(host.dir(), {"-n", "--log", log, "--drive", "C=" + host.tree.path()}).status,
              0);
    EXPECT_EQ(log_lines_but_drops(log),
              (std::vector<std::string>{
                  "kstpack: cannot replace C:\\KST\\FIDO.CFG: access denied "
                  "(read-only: " +
                      read_only_hint("C:\\KST\\FIDO.CFG") + " makes it writable); fix this first",
                  "status 1, not packed, C:\\KST\\FIDO.CFG",
                  "status 0, 3 kept, 5 removed, C:\\KST\\FIDO.CFG",
                  "status 0, 3 kept, 0 removed, C:\\KST\\FIDO.CFG (dry run)",
              }));
}

// A log that cannot be written costs one stderr line; the pack goes on.
TEST(HostSetupRun, ALogThatCannotBeWrittenIsOneLineAndThePackGoesOn) {
    struct Case {
        const char *why;
        const char *log; // in the scratch tree
        const char *reason;
    };
    const Case cases[] = {
        {"a missing directory", "no/such/kst.log", "path not found"},
        {"a symbolic link", "link.log", "access denied"},
        {"a second name of another file", "hard.log", "access denied"},
        {"a directory", "dir.log", "access denied"},
    };
    for (const Case &c : cases) {
        HostTree host(sample_host());
        TempTree scratch;
        scratch.write("target", "someone else's\n");
        bool linked = make_symlink(scratch.at("target"), scratch.at("link.log"));
        make_hard_link(scratch.at("target"), scratch.at("hard.log"));
        if (!linked && std::string(c.log) == "link.log") continue; // no symbolic links here
        scratch.mkdir("dir.log");
        std::string log = scratch.at(c.log);
        RunResult r = run_in(host.dir(), {"--log", log, "--drive", "C=" + host.tree.path()});
        EXPECT_EQ(r.status, 0) << c.why;
        EXPECT_EQ(r.out, run_output(sample_removals())) << c.why;
        EXPECT_EQ(r.err, "kstpack: cannot write the log " + log + ": " + c.reason + "\n") << c.why;
        EXPECT_EQ(scratch.read("target"), "someone else's\n") << c.why;
    }
}

// A log named as a device, or one that another program holds so that no
// writer may join it, is one stderr line, the same in every program, and
// the pack goes on; a device makes no file, and a reader that lets writers
// in keeps nothing out.
TEST(HostSetupRun, ALogThatIsADeviceOrHeldIsOneLineAndThePackGoesOn) {
    struct Case {
        const char *log;
        unsigned held_mode; // the other program's open of the log, or 0
        const char *reason; // null: the log is written
    };
    const Case cases[] = {
        {"NUL", 0, "a device, not a file"},
        {"C:\\KST\\CON", 0, "a device, not a file"},
        {"aux.log", 0, "a device, not a file"},
        {"\\\\?\\C:\\x.log", 0, "a device, not a file"},
        {"C:\\KST\\KST.LOG", 0x20, "sharing violation"}, // read, deny write
        {"C:\\KST\\KST.LOG", 0x12, "sharing violation"}, // read and write, deny all
        {"C:\\KST\\KST.LOG", 0x40, nullptr},             // read, deny none
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.log) + " held " + std::to_string(c.held_mode));
        HostTree host(sample_host());
        std::unique_ptr<HeldFile> holder;
        if (c.held_mode) {
            host.tree.write(std::string(SAMPLE_HOST_DIR) + "/KST.LOG", "");
            holder = std::make_unique<HeldFile>(host, "C:\\KST\\KST.LOG", c.held_mode);
            ASSERT_TRUE(holder->held()) << holder->answer();
        }
        std::set<std::string> before;
        for (const auto &entry : std::filesystem::directory_iterator(host.dir()))
            before.insert(entry.path().filename().string());
        RunResult r = run_in(host.dir(), {"--log", c.log, "--drive", "C=" + host.tree.path()});
        holder.reset();
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, run_output(sample_removals()));
        EXPECT_EQ(r.err, c.reason ? "kstpack: cannot write the log " + std::string(c.log) + ": " +
                                        c.reason + "\n"
                                  : "");
        std::set<std::string> after;
        for (const auto &entry : std::filesystem::directory_iterator(host.dir()))
            after.insert(entry.path().filename().string());
        EXPECT_EQ(after, before);
        if (c.held_mode) {
            EXPECT_EQ(log_lines_but_drops(host.path("KST.LOG")).size(), c.reason ? 0u : 1u);
        }
    }
}

// A drive the configuration mounts as an image is named when the host's
// files need it; the fatal exit's message and status reach the log.
TEST(HostSetupRun, AnImageDriveIsNamedWhenAPathNeedsIt) {
    HostTree host(sample_host());
    TempTree elsewhere;
    elsewhere.write("dosbox.conf", "[autoexec]\nimgmount c /srv/bbs.img -t hdd\n");
    std::string log = elsewhere.at("kst.log");
    RunResult r = run_in(host.dir(), {"--dosbox-conf", elsewhere.at("dosbox.conf"), "--log", log},
                         {{"KSTPACK_DRIVE_C", host.tree.path()}});
    std::string note = "kstpack: drive C: is an image in " + elsewhere.at("dosbox.conf") +
                       " (imgmount), which kstpack cannot read; mount a directory instead";
    std::string line =
        "kstpack: cannot open C:\\KST\\CNAMES.@@@: invalid drive C: (" + note.substr(9) + ")";
    EXPECT_EQ(r.status, 99);
    EXPECT_EQ(r.err.substr(0, line.size() + 1), line + "\n") << r.err;
    std::vector<std::string> lines = log_lines(log);
    ASSERT_EQ(lines.size(), 3u) << read_file(log);
    EXPECT_EQ(lines[0], line);
    EXPECT_NE(lines[1].find("kstpack: Unable to open CNAMES"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2], "status 99, not packed, C:\\KST\\FIDO.CFG");

    RunResult cd = run_in(elsewhere.path(), {"--dosbox-conf", elsewhere.at("dosbox.conf"), "-C",
                                             "C:\\KST", "--log", log});
    EXPECT_EQ(cd.status, 2);
    EXPECT_EQ(cd.err,
              "kstpack: cannot change to C:\\KST: invalid drive C: (" + note.substr(9) + ")\n");
    EXPECT_EQ(log_lines(log).size(), 3u) << "a bad command line writes no log";
}

// A drive's directory is taken once, from the directory the run starts in,
// whatever gives it, so that -C does not move a relative one; an empty
// variable maps no drive.
TEST(HostSetupRun, DriveDirectoriesAreTakenFromTheStartingDirectory) {
    SampleHost sample = sample_host();
    HostTree plain(sample);
    ASSERT_EQ(run_kstpack(plain).status, 0);
    struct Case {
        const char *why;
        bool by_option; // --drive, else KSTPACK_DRIVE_C
    };
    for (const Case &c : {Case{"the variable", false}, Case{"--drive", true}}) {
        HostTree host(sample);
        TempTree elsewhere;
        std::string relative =
            std::filesystem::relative(host.tree.path(), elsewhere.path()).string();
        std::vector<std::string> args = {"-C", "C:\\KST"};
        std::map<std::string, std::string> env;
        if (c.by_option)
            args.insert(args.begin(), {"--drive", "C=" + relative});
        else
            env["KSTPACK_DRIVE_C"] = relative;
        RunResult r = run_in(elsewhere.path(), args, env);
        EXPECT_EQ(r.status, 0) << c.why << ": " << r.err;
        EXPECT_EQ(r.out, run_output(sample_removals())) << c.why;
        EXPECT_EQ(host.read(SAMPLE_FIDO_FILE), plain.read(SAMPLE_FIDO_FILE)) << c.why;
        EXPECT_FALSE(host.exists("ENDKST")) << c.why;
        EXPECT_FALSE(host.exists("tmp.cfg")) << c.why;
    }
    // Were the empty value the current directory, C:\KST would be found
    // from the drive's root, where the run starts.
    HostTree host(sample);
    RunResult r = run_in(host.tree.path(), {"-C", "KST"}, {{"KSTPACK_DRIVE_C", ""}});
    EXPECT_EQ(r.status, 99) << r.err;
    EXPECT_EQ(host.read(SAMPLE_FIDO_FILE), fido_file_bytes(sample));
}

// A log that names a file the run reads or writes, through any spelling,
// case, drive or link, is refused before anything is written, in a dry
// run too: the log would grow inside a conference file, or stand where the
// next run takes the packed copy from.
TEST(HostSetupRun, ALogThatNamesAFileOfTheRunIsRefused) {
    struct Case {
        const char *why;
        std::string log; // "@KST@" stands for the host's Linux directory
        const char *named;
    };
    const Case cases[] = {
        {"the main conference file", "C:\\KST\\CNAMES.@@@", "C:\\KST\\CNAMES.@@@"},
        {"another case", "c:\\kst\\cnames.add", "C:\\KST\\CNAMES.ADD"},
        {"through ..", "C:\\KST\\..\\KST\\FIDO.CFG", "C:\\KST\\FIDO.CFG"},
        {"through another drive", "D:\\FIDO.CFG", "C:\\KST\\FIDO.CFG"},
        {"a Linux path spelt in lower case", "@KST@/fido.cfg", "C:\\KST\\FIDO.CFG"},
        {"the packed copy, not there yet", "C:FIDO.$CG", "C:\\KST\\FIDO.$CG"},
        {"tmp.cfg", "TMP.CFG", "tmp.cfg"},
        {"ENDKST", "@KST@/endkst", "ENDKST"},
        {"KESTRAN.DAT through a link", "@LINK@", "KESTRAN.DAT"},
        {"a second name of CNAMES.@@@", "@HARD@", "C:\\KST\\CNAMES.@@@"},
        {"a KESTRAN.DAT that cannot be read", "KESTRAN.DAT", "KESTRAN.DAT"},
    };
    SampleHost sample = sample_host();
    for (const Case &c : cases) {
        for (bool dry : {false, true}) {
            HostTree host(sample);
            TempTree elsewhere;
            std::string link = elsewhere.at("kst.log");
            std::string hard = elsewhere.at("hard.log");
            bool linked = make_symlink(host.path("KESTRAN.DAT"), link);
            make_hard_link(host.path("CNAMES.@@@"), hard);
            if (!linked && c.log == "@LINK@") continue; // no symbolic links here
            if (c.log == "KESTRAN.DAT") host.tree.write("KST/KESTRAN.DAT", "no version\r\n");
            std::string log = c.log;
            for (const auto &[mark, value] :
                 {std::pair<std::string, std::string>{"@KST@", host.dir()},
                  {"@LINK@", link},
                  {"@HARD@", hard}})
                if (log.rfind(mark, 0) == 0) log.replace(0, mark.size(), value);
            std::string before = tree_snapshot(host.tree.path());
            std::vector<std::string> args = {
                "--drive", "C=" + host.tree.path(), "--drive", "D=" + host.dir(), "--log", log};
            if (dry) args.insert(args.begin(), "-n");
            RunResult r = run_in(host.dir(), args);
            std::string why = std::string(c.why) + (dry ? " (dry run)" : "");
            EXPECT_EQ(r.status, 2) << why << ": " << r.err;
            EXPECT_EQ(r.out, "") << why;
            EXPECT_EQ(r.err, "kstpack: --log " + log + " names " + c.named +
                                 ", a file the run reads or writes\n")
                << why;
            EXPECT_EQ(tree_snapshot(host.tree.path()), before) << why;
        }
    }
}
