// SPDX-License-Identifier: MIT
// The log, and under -v stderr, name the reason of every record the pack
// drops; the log says why a run packed nothing and whether a run packed at
// all; without -v stderr holds only what needs a person.
#include <gtest/gtest.h>

#include <cstring>

#include "driver_support.h"
#include "support/host_calls.h"

namespace {

// Only text that ends in a newline counts as a line: "a\nb" gives just "a", and an empty text
// gives no lines. Blank lines are kept as empty strings.
std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// The log's lines without their date and time.
std::vector<std::string> log_of(const HostTree &host) {
    std::vector<std::string> lines = lines_of(host_text(read_file(host.tree.at("kst.log"))));
    // The stamp takes the first 20 characters. A line no longer than that stays whole, so a
    // malformed one shows up in the comparison instead of making substr throw.
    for (std::string &line : lines)
        line = line.size() > 20 ? line.substr(20) : line;
    return lines;
}

// Runs kstpack with args in the host's directory, drive C: on its tree.
RunResult run_with(const HostTree &host, const std::vector<std::string> &args) {
    RunOptions options;
    options.cwd = host.dir();
    options.env["KSTPACK_DRIVE_C"] = host.tree.path();
    options.unset = {"KSTPACK_FAIL", "KSTPACK_FAIL_LOG"};
    return run_program(KSTPACK_BINARY, args, options);
}

TEST(Verbose, EachDroppedRecordHasItsReason) {
    SampleHost sample = sample_host();
    struct Case {
        const char *label;
        long highest;     // line 108; -1 as the sample has it
        long add_records; // -1 as the sample has it
        std::vector<std::string> lines;
    } cases[] = {
        {"the sample",
         -1,
         -1,
         {"kstpack: dropped 3 LOCAL CHAT: not a Fido conference (name set, net flag clear, net "
          "type 0, not 5)",
          "kstpack: dropped 1 FIDO NETMAIL: a duplicate of the record of conference 1 kept "
          "before it",
          "kstpack: dropped 4 OLD ECHO: not a Fido conference (name empty, net flag set, net "
          "type 5)",
          "kstpack: dropped 9 GONE CONFERENCE: past the highest conference, 5 (line 108 of "
          "KESTRAN.DAT)",
          "kstpack: dropped -1 STRAY: past the highest conference, 5 (line 108 of KESTRAN.DAT)"}},
        {"conferences past the conference files' ends",
         9,
         2,
         {"kstpack: warning: C:\\KST\\CNAMES.ADD holds 2 whole records for 6 conferences; "
          "conferences 2 to 5 read as not Fido and their records will be dropped",
          "kstpack: dropped 3 LOCAL CHAT: not a Fido conference (name set, net flag clear, no "
          "net type past the end of CNAMES.ADD)",
          "kstpack: dropped 2 INTERNATIONAL ECHO: not a Fido conference (name set, net flag "
          "clear, no net type past the end of CNAMES.ADD)",
          "kstpack: dropped 1 FIDO NETMAIL: a duplicate of the record of conference 1 kept "
          "before it",
          "kstpack: dropped 4 OLD ECHO: not a Fido conference (name empty, net flag set, no net "
          "type past the end of CNAMES.ADD)",
          "kstpack: dropped 5 PROGRAMMING: not a Fido conference (name set, net flag clear, no "
          "net type past the end of CNAMES.ADD)",
          "kstpack: dropped 9 GONE CONFERENCE: past the end of CNAMES.@@@, which holds 6 "
          "conferences",
          "kstpack: dropped -1 STRAY: past the highest conference, 9 (line 108 of "
          "KESTRAN.DAT)"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        SampleHost host_files = sample;
        host_files.highest_conference = c.highest;
        host_files.add_records = c.add_records;
        // A named, flagged conference past the end of CNAMES.ADD would stop
        // the pack: those past it here are not flagged.
        if (c.add_records >= 0)
            for (size_t n = static_cast<size_t>(c.add_records); n < sample.conferences.size(); ++n)
                if (!sample.conferences[n].name.empty()) host_files.conferences[n].fido = false;
        HostTree quiet(host_files), verbose(host_files);
        RunResult q = run_with(quiet, {"--log", quiet.tree.at("kst.log")});
        RunResult v = run_with(verbose, {"-v", "--log", verbose.tree.at("kst.log")});
        EXPECT_EQ(v.status, q.status);
        EXPECT_EQ(v.out, q.out) << "standard output is the same";
        // Without -v only the warnings reach stderr, for cron to mail; with
        // it every drop has its line there too.
        std::vector<std::string> quiet_lines;
        for (const std::string &line : c.lines)
            if (line.rfind("kstpack: warning:", 0) == 0) quiet_lines.push_back(line);
        EXPECT_EQ(lines_of(q.err), quiet_lines);
        EXPECT_EQ(lines_of(v.err), c.lines);
        // The log says what went either way.
        for (const HostTree *host : {&quiet, &verbose}) {
            std::vector<std::string> log = log_of(*host);
            ASSERT_EQ(log.size(), c.lines.size() + 1);
            for (size_t i = 0; i < c.lines.size(); ++i)
                EXPECT_EQ(log[i], c.lines[i]);
            EXPECT_EQ(log.back().rfind("status 0, ", 0), 0u) << log.back();
            EXPECT_NE(log.back().find(" kept, "), std::string::npos) << log.back();
        }
    }
}

TEST(Verbose, TheLogSaysWhyARunPackedNothing) {
    struct Case {
        const char *label;
        void (*change)(SampleHost *);
        std::string note;
        bool warning; // on stderr with or without -v
    } cases[] = {
        {"Fido off", [](SampleHost *s) { s->fido_enabled = false; },
         "kstpack: nothing to pack: Fido is off (line 245 of KESTRAN.DAT)", false},
        {"no Fido file", [](SampleHost *s) { s->write_fido_file = false; },
         std::string(NO_FIDO_FILE_WARNING).substr(0, strlen(NO_FIDO_FILE_WARNING) - 1), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        SampleHost sample = sample_host();
        c.change(&sample);
        for (bool verbose : {false, true}) {
            HostTree host(sample);
            std::vector<std::string> args = {"--log", host.tree.at("kst.log")};
            if (verbose) args.insert(args.begin(), "--verbose");
            RunResult r = run_with(host, args);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, verbose || c.warning ? c.note + "\n" : "");
            EXPECT_EQ(log_of(host), (std::vector<std::string>{
                                        c.note, "status 0, not packed, C:\\KST\\FIDO.CFG"}));
        }
    }
}

} // namespace
