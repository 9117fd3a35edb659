// SPDX-License-Identifier: MIT
// Whole runs that find the host through the command line: drives from a
// DOSBox configuration or --drive, the directory from -C, and the log.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

#include "driver_support.h"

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
    std::string text = read_file(path);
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
        EXPECT_EQ(log_lines(elsewhere.at("kst.log")),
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
    EXPECT_EQ(failed.err, "kstpack: cannot replace C:\\KST\\FIDO.CFG: access denied (read-only: "
                          "chmod u+w makes it writable); fix this first\n");
    chmod(fido.c_str(), 0644);
    EXPECT_EQ(run_in(host.dir(), {"--log=" + log, "--drive", "C=" + host.tree.path()}).status, 0);
    EXPECT_EQ(run_in(host.dir(), {"-n", "--log", log, "--drive", "C=" + host.tree.path()}).status,
              0);
    EXPECT_EQ(log_lines(log), (std::vector<std::string>{
                                  "kstpack: cannot replace C:\\KST\\FIDO.CFG: access denied "
                                  "(read-only: chmod u+w makes it writable); fix this first",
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
        symlink(scratch.at("target").c_str(), scratch.at("link.log").c_str());
        link(scratch.at("target").c_str(), scratch.at("hard.log").c_str());
        scratch.mkdir("dir.log");
        std::string log = scratch.at(c.log);
        RunResult r = run_in(host.dir(), {"--log", log, "--drive", "C=" + host.tree.path()});
        EXPECT_EQ(r.status, 0) << c.why;
        EXPECT_EQ(r.out, run_output(sample_removals())) << c.why;
        EXPECT_EQ(r.err, "kstpack: cannot write the log " + log + ": " + c.reason + "\n") << c.why;
        EXPECT_EQ(scratch.read("target"), "someone else's\n") << c.why;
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
    EXPECT_EQ(cd.err, "kstpack: cannot change to C:\\KST: " + note.substr(9) + "\n");
    EXPECT_EQ(log_lines(log).size(), 3u) << "a bad command line writes no log";
}
