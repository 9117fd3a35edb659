// SPDX-License-Identifier: MIT
// Paths in KESTRAN.DAT that are not what they seem: a DOS device where a
// file is named, and control characters (an escape sequence, a bare LF).
// Each row runs two nights on one tree with a log kept outside the drive;
// after both, every file of the drive is as it was (no copy made, not even
// an empty one; the fatal exit leaves its ENDKST), stderr and the log say
// the same each night, and the log holds one dated line per entry, none
// with a control character. On POSIX the first night's stderr is a
// terminal, where the control characters must show in caret notation.
#include <gtest/gtest.h>

#include <cctype>
#include <map>

#include "driver_support.h"
#include "platform/dos_names.h"
#include "support/tree_snapshot.h"
#ifndef _WIN32
#include "support/terminal_run.h"
#endif

namespace {

struct Row {
    const char *label;
    int line;          // of KESTRAN.DAT: 31 (the conference files) or 246 (the Fido file)
    const char *value; // what the line holds
    int status;
    std::vector<std::string> logged; // each night's log entries after the date
    bool verbose = false;            // -v: the notes are on stderr too
    bool dry_run = false;            // -n
};

constexpr const char *DEVICE = ": access denied (a device, not a file)";
const std::string ENDKST = "ABNORMAL EXIT\r\nUnable to open CNAMES.@@@ file\r\n";

const Row ROWS[] = {
    {"CON",
     246,
     "CON",
     1,
     {std::string("kstpack: cannot pack CON") + DEVICE + "; fix this first",
      "status 1, not packed, CON"}},
    {"NUL with an extension",
     246,
     "NUL.CFG",
     1,
     {std::string("kstpack: cannot pack NUL.CFG") + DEVICE + "; fix this first",
      "status 1, not packed, NUL.CFG"}},
    {"a device in the host's directory",
     246,
     "C:\\KST\\AUX",
     1,
     {std::string("kstpack: cannot pack C:\\KST\\AUX") + DEVICE + "; fix this first",
      "status 1, not packed, C:\\KST\\AUX"}},
    {"lower case",
     246,
     "c:\\kst\\com1",
     1,
     {std::string("kstpack: cannot pack c:\\kst\\com1") + DEVICE + "; fix this first",
      "status 1, not packed, c:\\kst\\com1"}},
    // The dry run meets the rule where the real run does.
    {"a dry run",
     246,
     "C:\\KST\\PRN.DAT",
     1,
     {std::string("kstpack: cannot pack C:\\KST\\PRN.DAT") + DEVICE + "; fix this first",
      "status 1, not packed, C:\\KST\\PRN.DAT (dry run)"},
     false,
     true},
    // The conference files CON.@@@ and CON.ADD: the line that says why
    // comes before the fatal exit's own.
    {"conference files",
     31,
     "C:\\KST\\CON",
     99,
     {std::string("kstpack: cannot open C:\\KST\\CON.@@@") + DEVICE,
      "kstpack: Unable to open CNAMES.@@@ file", "status 99, not packed, C:\\KST\\FIDO.CFG"}},
    {"ESC [2J",
     246,
     "C:\\KST\\F\x1b[2JO.CFG",
     0,
     {"kstpack: warning: line 246 of KESTRAN.DAT (C:\\KST\\F^[[2JO.CFG) holds a control "
      "character at column 9, so it names no DOS file and nothing was packed; correct the path",
      "status 0, not packed, C:\\KST\\F^[[2JO.CFG"},
     true},
    {"a title sequence",
     246,
     "C:\\KST\\\x1b]0;OWNED\x07",
     0,
     {"kstpack: warning: line 246 of KESTRAN.DAT (C:\\KST\\^[]0;OWNED^G) holds a control "
      "character at column 8, so it names no DOS file and nothing was packed; correct the path",
      "status 0, not packed, C:\\KST\\^[]0;OWNED^G"},
     true},
    // A line the host's account would forge into the log (a CR ends a line
    // of KESTRAN.DAT, as the host reads it).
    {"a bare LF",
     246,
     "X\n2027-01-01 00:00:00 ok",
     0,
     {"kstpack: warning: line 246 of KESTRAN.DAT (X^J2027-01-01 00:00:00 ok) holds a line "
      "feed without a carriage return, so it names no DOS file and nothing was packed; save the "
      "file with CR LF line ends",
      "status 0, not packed, X^J2027-01-01 00:00:00 ok"},
     true},
};

std::string with_line(const std::string &dat, int number, const std::string &value) {
    size_t start = 0;
    for (int line = 1; line < number; ++line)
        start = dat.find("\r\n", start) + 2;
    size_t end = dat.find("\r\n", start);
    return dat.substr(0, start) + value + dat.substr(end);
}

// The entries whose snapshot lines differ, by name (a snapshot's bytes are
// too many to show).
std::string changed_entries(const std::string &before, const std::string &after) {
    auto names = [](const std::string &snapshot) {
        std::map<std::string, std::string> lines;
        size_t at = 0;
        while (at < snapshot.size()) {
            // An entry's line holds its bytes, newlines among them: the next
            // entry starts at a newline followed by the separator its path
            // starts with.
            size_t end = snapshot.find(std::string("\n") + snapshot[0], at);
            end = end == std::string::npos ? snapshot.size() : end + 1;
            std::string line = snapshot.substr(at, end - at);
            lines[line.substr(0, line.find(' '))] = line;
            at = end;
        }
        return lines;
    };
    std::map<std::string, std::string> old_lines = names(before), new_lines = names(after);
    std::string changed;
    for (const auto &[name, line] : new_lines)
        if (old_lines[name] != line) changed += name + " ";
    for (const auto &[name, line] : old_lines)
        if (!new_lines.count(name)) changed += name + " (gone) ";
    return changed;
}

// Whether line starts as a log entry does: "YYYY-MM-DD HH:MM:SS ", then
// "kstpack: " or the run line's "status ".
bool dated(const std::string &line) {
    const std::string shape = "0000-00-00 00:00:00 ";
    if (line.size() < shape.size()) return false;
    for (size_t i = 0; i < shape.size(); ++i)
        if (shape[i] == '0' ? !isdigit(static_cast<unsigned char>(line[i])) : line[i] != shape[i])
            return false;
    std::string rest = line.substr(shape.size());
    return rest.starts_with("kstpack: ") || rest.starts_with("status ");
}

// The log's entries after their dates; a fault for each line that does not
// start with one or holds a control character.
std::vector<std::string> log_entries(const std::string &log, std::string *faults) {
    std::vector<std::string> entries;
    size_t at = 0;
    while (at < log.size()) {
        size_t end = log.find('\n', at);
        if (end == std::string::npos) end = log.size();
        std::string line = log.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back(); // a DOS line end
        if (!dated(line)) *faults += "undated log line " + testing::PrintToString(line) + "; ";
        for (unsigned char c : line)
            if (c < 0x20 || c == 0x7F)
                *faults += "control character in " + testing::PrintToString(line) + "; ";
        entries.push_back(line.size() > 20 ? line.substr(20) : line);
    }
    return entries;
}

std::string stderr_of(const Row &row) {
    std::string err;
    for (const std::string &entry : row.logged)
        if (entry.starts_with("kstpack: ") &&
            (row.status != 0 || row.verbose || entry.starts_with("kstpack: warning: ")))
            err += entry + "\n";
    // A dry run that gets past its command line ends saying it was one; the
    // fatal exit's screen follows its line, but "Exiting to DOS!".
    if (row.dry_run && row.status != 99 && row.status != 2)
        err += "kstpack: dry run: nothing was changed on the disk but the log\n";
    return err;
}

TEST(HostText, DevicesAndControlCharactersTwoNights) {
    for (const Row &row : ROWS) {
        SCOPED_TRACE(row.label);
        HostTree host(sample_host());
        std::string dat = host.read("KESTRAN.DAT");
        host.tree.write(std::string(SAMPLE_HOST_DIR) + "/KESTRAN.DAT",
                        with_line(dat, row.line, row.value));
        TempTree outside;
        std::string log = outside.at("kst.log");
        std::string before = tree_snapshot(host.tree.path());

        std::vector<std::string> args = {"--log", log};
        if (row.verbose) args.insert(args.begin(), "-v");
        if (row.dry_run) args.insert(args.begin(), "-n");
        RunOptions options;
        options.cwd = host.dir();
        options.env["KSTPACK_DRIVE_C"] = host.tree.path();
        options.unset = {"KSTPACK_FAIL", "KSTPACK_FAIL_LOG"};
        for (int night = 1; night <= 2; ++night) {
            SCOPED_TRACE("night " + std::to_string(night));
#ifndef _WIN32
            RunResult run = night == 1 ? run_program_on_terminal(KSTPACK_BINARY, args, options)
                                       : run_program(KSTPACK_BINARY, args, options);
#else
            RunResult run = run_program(KSTPACK_BINARY, args, options);
#endif
            EXPECT_EQ(run.status, row.status);
            EXPECT_EQ(run.err, stderr_of(row));
            EXPECT_EQ(run.out.find("removed"), std::string::npos) << run.out;
        }

        std::string faults;
        std::vector<std::string> entries = log_entries(read_file(log), &faults);
        EXPECT_EQ(faults, "");
        std::vector<std::string> expected = row.logged;
        expected.insert(expected.end(), row.logged.begin(), row.logged.end());
        EXPECT_EQ(entries, expected);

        // Nothing made, changed or removed, not even for a moment (the
        // directory's time would show it), but the fatal exit's ENDKST.
        std::string after = tree_snapshot(host.tree.path());
        std::string changed = changed_entries(before, after);
        if (row.status == 99) {
            EXPECT_EQ(host.read("ENDKST"), ENDKST);
            std::string separator = after.substr(0, 1); // '\\' on Windows
            std::string kst = separator + SAMPLE_HOST_DIR;
            EXPECT_EQ(changed, kst + " " + kst + separator + "ENDKST ");
        } else {
            EXPECT_EQ(changed, "");
        }
    }
}

// The rule itself: the last name as DOS reads it, its base one of DOS's own
// devices, whatever the extension and case; no other name.
TEST(HostText, DeviceNamesAsDosReadsThem) {
    const struct {
        const char *path;
        bool device;
    } cases[] = {
        {"CON", true},
        {"nul.cfg", true},
        {"C:\\KST\\Aux", true},
        {"c:/kst/com4.x", true},
        {"LPT3", true},
        {"CLOCK$.DAT", true},
        {"PRN.", true},
        {"C:\\KST\\CON\\..\\PRN", true},
        {"COM5", false},
        {"LPT4", false},
        {"CONSOLE", false},
        {"NULL.CFG", false},
        {"C:\\CON\\FIDO.CFG", false},
        {"CON.@@@", true},
        {"C:\\KST\\", false},
        {"CON:", false}, // a colon DOS refuses in a name
    };
    for (const auto &c : cases)
        EXPECT_EQ(dos_path_names_device(c.path), c.device) << c.path;
}

} // namespace
