// SPDX-License-Identifier: MIT
// Damaged hosts that end in a fatal exit: before the host's own two lines,
// one line says what was tried and why it failed; the two lines themselves
// and ENDKST stay as the host writes them, and nothing else in the tree
// changes.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "driver_support.h"
#include "support/tree_snapshot.h"

namespace {

// The search resumes after the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, or the loop would find a match at every
// position and never end.
void replace_all(std::string &text, const std::string &from, const std::string &to) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
}

// Replaces the first line of the host's KESTRAN.DAT.
void set_first_line(const HostTree &host, const std::string &text) {
    std::string dat = host.read("KESTRAN.DAT");
    // The count stops before the CR LF, so the line end stays and the later lines keep their
    // numbers; an empty text leaves an empty first line.
    dat.replace(0, dat.find("\r\n"), text);
    write_file(host.path("KESTRAN.DAT"), dat);
}

// One way to break the sample host. Either hook may be null; message is the host's own text,
// looked for both on stderr and in ENDKST, and the key words may stand anywhere in the explaining
// line.
struct DamagedHost {
    const char *name;
    std::function<void(SampleHost &)> damage;    // before the files are written
    std::function<void(const HostTree &)> after; // on the written tree
    bool map_drive;
    const char *message;
    std::vector<std::string> key_words;
};

// The snapshot once ENDKST, which the fatal exit adds, is read and gone;
// the line of the host's directory itself, whose time that changes, is left
// out.
std::string tree_without_report(const HostTree &host) {
    // Removing a file that is not there is no error, so the same function serves before the run,
    // when there is no ENDKST yet.
    std::filesystem::remove(host.dir() + "/ENDKST");
    std::string all = tree_snapshot(host.tree.path());
    // The space after the name picks the directory's own entry: an entry below it has a separator
    // there instead.
    size_t line = all.find(std::string(DIR_SEPARATOR) + "KST ");
    if (line != std::string::npos) all.erase(line, all.find('\n', line) + 1 - line);
    return all;
}

TEST(FatalExplain, EachDamagedHostNamesWhatWasTriedAndKeepsTheHostsTexts) {
    const std::vector<DamagedHost> cases = {
        {"no KESTRAN.DAT anywhere",
         nullptr,
         [](const HostTree &host) { std::filesystem::remove(host.path("KESTRAN.DAT")); },
         true,
         "Unable to open KESTRAN.DAT",
         {"KESTRAN.DAT was not found", "current directory", "beside the program", "PATH (", "-C"}},
        {"wrong version",
         nullptr,
         [](const HostTree &host) { set_first_line(host, "Version 14.5"); },
         true,
         "Wrong version of KESTRAN.DAT file",
         {"KESTRAN.DAT in the current directory starts with \"Version 14.5\"",
          "version mark 15.0"}},
        {"empty first line",
         nullptr,
         [](const HostTree &host) { set_first_line(host, ""); },
         true,
         "Wrong version of KESTRAN.DAT file",
         {"KESTRAN.DAT in the current directory has an empty first line"}},
        {"KESTRAN.DAT saved with LF only",
         nullptr,
         [](const HostTree &host) {
             std::string dat = host.read("KESTRAN.DAT");
             // The first line still passes as the right version, so the expected fatal message is
             // the later one about CNAMES.@@@.
             replace_all(dat, "\r\n", "\n");
             write_file(host.path("KESTRAN.DAT"), dat);
         },
         true,
         "Unable to open CNAMES.@@@ file",
         {"KESTRAN.DAT in the current directory was saved with LF line ends only"}},
#ifndef _WIN32 // on Windows an unmapped C: is Windows' own drive
        {"drive C: not mapped",
         nullptr,
         nullptr,
         false,
         "Unable to open CNAMES.@@@ file",
         {"cannot open C:\\KST\\CNAMES.@@@: invalid drive C:", "drive C: is not mapped",
          "--drive C=DIR", "--dosbox-conf", "KSTPACK_DRIVE_C=DIR"}},
#endif
#ifndef _WIN32 // wine makes no symbolic link, and Windows has no FIFO
        {"CNAMES.@@@ a symbolic link",
         nullptr,
         [](const HostTree &host) {
             // The real file stays beside the link, so the refusal comes from the link itself and
             // not from a missing target.
             std::filesystem::rename(host.path("CNAMES.@@@"), host.dir() + "/REAL.@@@");
             ASSERT_EQ(symlink("REAL.@@@", (host.dir() + "/CNAMES.@@@").c_str()), 0);
         },
         true,
         "Unable to open CNAMES.@@@ file",
         {"cannot open C:\\KST\\CNAMES.@@@: access denied (a symbolic link)"}},
        {"CNAMES.ADD a FIFO",
         nullptr,
         [](const HostTree &host) {
             // mkfifo fails on a name that exists, so the regular file has to go first.
             std::filesystem::remove(host.path("CNAMES.ADD"));
             ASSERT_EQ(mkfifo((host.dir() + "/CNAMES.ADD").c_str(), 0644), 0);
         },
         true,
         "Unable to open CNAMES.ADD file",
         {"cannot open C:\\KST\\CNAMES.ADD: access denied (not a regular file)"}},
#endif
        {"CNAMES.ADD missing where the host only reads it",
         [](SampleHost &sample) {
             sample.fido_enabled = false;
             sample.cache_conferences = true;
         },
         [](const HostTree &host) { std::filesystem::remove(host.path("CNAMES.ADD")); },
         true,
         "Unable to open CNAMES.ADD file",
         {"cannot open C:\\KST\\CNAMES.ADD: file not found"}},
        {"CNAMES.@@@ with a wrong header",
         nullptr,
         [](const HostTree &host) {
             // The header word is stored low byte first: 500 is 0x01F4, so the bytes become F4 and
             // 01. The length stays as it was, which leaves the word as the only damage.
             std::string main = host.read("CNAMES.@@@");
             main[0] = static_cast<char>(500 & 0xFF);
             main[1] = static_cast<char>(500 >> 8);
             write_file(host.path("CNAMES.@@@"), main);
         },
         true,
         "CNAMES.@@@ file is formatted wrong - run KSTSETUP!",
         {"C:\\KST\\CNAMES.@@@ starts with the header word 500, not 548", "KSTSETUP"}},
        {"CNAMES.@@@ empty",
         nullptr,
         [](const HostTree &host) { write_file(host.path("CNAMES.@@@"), ""); },
         true,
         "CNAMES.@@@ file is formatted wrong - run KSTSETUP!",
         {"C:\\KST\\CNAMES.@@@ holds 0 bytes", "header word 548"}},
    };
    // Each fatal exit pauses for three seconds: the runs go at once.
    struct Run {
        std::unique_ptr<HostTree> host;
        std::string before;
        RunResult result;
    };
    // An empty directory as PATH keeps the search for KESTRAN.DAT from finding one elsewhere on
    // the machine.
    TempTree empty_path;
    // Sized before the first thread starts and not resized after, because each thread writes its
    // result into its own element through a reference to the vector.
    std::vector<Run> runs(cases.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < cases.size(); ++i) {
        const DamagedHost &c = cases[i];
        SampleHost sample = sample_host();
        if (c.damage) c.damage(sample);
        runs[i].host = std::make_unique<HostTree>(sample);
        if (c.after) c.after(*runs[i].host);
        // Taken after the damage and before the run starts, so the later comparison shows only
        // what the program changed.
        runs[i].before = tree_without_report(*runs[i].host);
        RunOptions options;
        options.cwd = runs[i].host->dir();
        options.env["PATH"] = empty_path.path();
        options.unset = {"KSTPACK_FAIL", "KSTPACK_FAIL_LOG"};
        // Drives mapped in the caller's environment must not leak in, above all in the case that
        // wants C: unmapped. Where C: is mapped it is in both lists, so the setting in env has to
        // win.
        for (char d = 'A'; d <= 'Z'; ++d)
            options.unset.push_back(std::string("KSTPACK_DRIVE_") + d);
        if (c.map_drive) options.env["KSTPACK_DRIVE_C"] = runs[i].host->tree.path();
        // The options are captured by copy, since the loop's own object is gone before the thread
        // is done with it.
        threads.emplace_back(
            [&runs, i, options] { runs[i].result = run_program(KSTPACK_BINARY, {}, options); });
    }
    for (std::thread &thread : threads)
        thread.join();

    for (size_t i = 0; i < cases.size(); ++i) {
        const DamagedHost &c = cases[i];
        const HostTree &host = *runs[i].host;
        const RunResult &r = runs[i].result;
        SCOPED_TRACE(c.name);
        EXPECT_EQ(r.status, 99);
        EXPECT_EQ(r.out, "");
        // The screen's "Exiting to DOS!" is the screen's and ENDKST's alone.
        std::string tail = "\nkstpack: " + std::string(c.message) + "\n";
        // Guards the subtraction below, which would wrap around for a shorter text. Strictly
        // greater, as an explaining line must come before the host's message.
        ASSERT_GT(r.err.size(), tail.size()) << r.err;
        EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail) << r.err;
        // The tail begins with the newline that ends the explaining line, so any newline left in
        // this part means a second line was printed.
        std::string line = r.err.substr(0, r.err.size() - tail.size());
        EXPECT_EQ(line.find('\n'), std::string::npos) << "one line: " << r.err;
        EXPECT_EQ(line.rfind("kstpack: ", 0), 0u) << line;
        for (const std::string &word : c.key_words)
            EXPECT_NE(line.find(word), std::string::npos) << "no \"" << word << "\" in " << line;
        // This read must come before the next check, which deletes ENDKST. The file has CR LF line
        // ends where stderr has LF.
        EXPECT_EQ(host.read("ENDKST"), "ABNORMAL EXIT\r\n" + std::string(c.message) + "\r\n");
        // Compared inside EXPECT_TRUE so that a failure does not print both snapshots with all
        // their file bytes.
        EXPECT_TRUE(tree_without_report(host) == runs[i].before) << "the tree changed";
    }
}

} // namespace
