// SPDX-License-Identifier: MIT
// Layouts of the Fido file's directory that a name alone cannot tell apart:
// a second host's Fido file beside it, with a crash between one host's
// delete and rename; names that differ only in case; a file whose packed
// copy has the same name; and whatever an earlier night or another program
// left under the copy's name, with the Fido file there and missing. Each
// layout runs two nights (after a dry run, which must say what the first
// night says and change nothing), and after both every file of the drive
// and beside it is as the row says: no Fido file lost, nothing else touched, and no
// status 0 without the pack.
//
// Bounded form: the rounds of both hosts packed at once are few; the full
// form runs many. The Windows suite runs the rows that need neither strace,
// FIFOs, sockets nor names that differ only in case.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <thread>

#include "reliability_support.h"
#include "support/host_calls.h"

namespace {

namespace fs = std::filesystem;

// The second host: its own directory C:\KST2 and KESTRAN.DAT, the same
// conference files, its Fido file C:\KST\TWO.CFG beside the first host's.
const char *const SECOND_HOST_DIR = "KST2";
const char *const SECOND_FIDO_PATH = "C:\\KST\\TWO.CFG";

std::string find_strace(void) {
#ifdef _WIN32
    return "";
#endif
    for (const char *dir : {"/usr/bin", "/bin", "/usr/local/bin"}) {
        std::string candidate = std::string(dir) + "/strace";
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

// A run killed at its first rename: the one that puts the copy in place,
// after the delete of the Fido file.
std::vector<std::string> killed_at_rename(void) {
    return {find_strace(),
            "-f",
            "-qq",
            "-o",
            "/dev/null",
            "-e",
            "trace=renameat2",
            "-e",
            "inject=renameat2:signal=KILL:when=1"};
}

class Layout {
  public:
    explicit Layout(bool second_host) : tree_(sample_shape()) {
        if (!second_host) return;
        std::string two = tree_.root() + "/" + SECOND_HOST_DIR;
        fs::create_directory(two);
        std::string dat = read_file(kst("KESTRAN.DAT"));
        std::string line = std::string("\r\n") + SAMPLE_FIDO_PATH + "\r\n";
        size_t at = dat.find(line);
        if (at == std::string::npos) throw std::runtime_error("no Fido path line");
        dat.replace(at + 2, line.size() - 4, SECOND_FIDO_PATH);
        write_file(two + "/KESTRAN.DAT", dat);
        write_file(kst("TWO.CFG"), tree_.original_fido());
    }
    std::string kst(const std::string &name) const { return tree_.dir() + "/" + name; }
    // Beside the drive, as another directory of the system.
    std::string outside(const std::string &name) const { return tree_.at(name); }
    std::string base() const { return fs::path(tree_.root()).parent_path().string(); }
    const ShapedTree &tree() const { return tree_; }
    RunResult run(int host, const std::vector<std::string> &wrapper = {}) const {
        std::string dir = host == 1 ? tree_.dir() : tree_.root() + "/" + SECOND_HOST_DIR;
        return run_kstpack_at(dir, tree_.root(), {}, wrapper);
    }
    // Host 1's dry run, without the line it ends with to say it was one.
    RunResult dry_run() const {
        RunOptions options{tree_.dir(),
                           {{"KSTPACK_DRIVE_C", tree_.root()}},
                           {"KSTPACK_FAIL", "KSTPACK_NEAR_HEAP", "KSTPACK_FAR_HEAP"}};
        RunResult run = run_program(KSTPACK_BINARY, {"-n"}, options);
        const std::string last = "kstpack: dry run: nothing was changed on the disk\n";
        if (run.err.size() >= last.size() &&
            run.err.compare(run.err.size() - last.size(), last.size(), last) == 0)
            run.err.erase(run.err.size() - last.size());
        return run;
    }

  private:
    ShapedTree tree_;
};

// Every entry under the layout's base, as tree_snapshot shows it, but the
// named entries of C:\KST and that directory's own line (its time changes
// with them): the part of the tree the row says nothing changes.
std::map<std::string, std::string> snapshot_without(const Layout &layout,
                                                    const std::vector<std::string> &names) {
    std::map<std::string, std::string> kept;
    fs::path kst = fs::path(layout.tree().dir()).lexically_normal();
    for (const auto &entry : fs::recursive_directory_iterator(layout.base())) {
        std::string path = entry.path().string();
        fs::path normal = entry.path().lexically_normal();
        if (!names.empty() && normal == kst) continue;
        bool named = false;
        for (const std::string &name : names)
            named = named || normal == kst / name;
        if (named) continue;
        std::string facts = entry_facts(path);
        if (entry.is_regular_file() && !entry.is_symlink()) facts += " bytes " + read_file(path);
        kept[path] = facts;
    }
    return kept;
}

// What a name of C:\KST holds after both nights.
enum Final : uint8_t { PACKED, ORIGINAL, ABSENT };

struct Row {
    const char *name;
    bool second_host;
    void (*setup)(const Layout &);
    bool crash; // host 1's first night is killed between its delete and its rename
    // The status of host 1 (and of host 2, with a second host) each night,
    // and a text host 1's stderr holds on the first night ("" for none).
    int status_1;
    int status_2;
    const char *line;
    // The names whose bytes change, and what they hold after both nights;
    // everything else is as found.
    std::vector<std::pair<std::string, Final>> changed;
    bool read_only_hint = false; // host 1's stderr says how to clear the bit
};

#ifndef _WIN32
void make_socket(const std::string &path) {
    int s = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (s < 0 || bind(s, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        throw std::runtime_error("socket " + path);
    close(s);
}
#endif

// A finished pack's bytes, cut inside its records.
void write_cut_copy(const Layout &l) {
    std::string whole = l.tree().original_fido();
    write_file(l.kst("FIDO.$CG"), whole.substr(0, 4 + 243 + 100));
}

void link_from_outside(const Layout &l) {
    write_file(l.outside("ELSEWHERE"), l.tree().original_fido());
    if (!make_hard_link(l.outside("ELSEWHERE"), l.kst("FIDO.$CG")))
        throw std::runtime_error("link");
}

void remove_fido(const Layout &l) {
    fs::remove(l.kst("FIDO.CFG"));
}

const std::vector<std::pair<std::string, Final>> PACKS = {{"FIDO.CFG", PACKED},
                                                          {"FIDO.$CG", ABSENT}};

#ifdef _WIN32
const char *const READ_ONLY_HINT = "ATTRIB -R C:\\KST\\FIDO.CFG makes it writable";
#else
const char *const READ_ONLY_HINT = "chmod u+w makes it writable";
#endif

std::vector<Row> rows() {
    std::vector<Row> rows = {
        // Names that share a copy.
        {"another Fido file with the same copy name",
         false,
         [](const Layout &l) { write_file(l.kst("FIDO.CXG"), l.tree().original_fido()); },
         false,
         1,
         0,
         "cannot pack C:\\KST\\FIDO.CFG: FIDO.CXG beside it has the same packed copy, FIDO.$CG; "
         "rename one of them; fix this first",
         {}},
        // What lies at the copy's name beside a missing Fido file: only a
        // finished pack is put in place.
        {"a directory as the copy, no Fido file",
         false,
         [](const Layout &l) {
             remove_fido(l);
             fs::create_directory(l.kst("FIDO.$CG"));
         },
         false,
         1,
         0,
         "cannot recover C:\\KST\\FIDO.CFG from C:\\KST\\FIDO.$CG: it is a directory, not a "
         "packed copy; fix this first",
         {}},
        {"an empty copy, no Fido file",
         false,
         [](const Layout &l) {
             remove_fido(l);
             write_file(l.kst("FIDO.$CG"), "");
         },
         false,
         1,
         0,
         "cannot recover C:\\KST\\FIDO.CFG from C:\\KST\\FIDO.$CG: it holds 0 bytes, less than a "
         "Fido file's header; it is no finished pack; fix this first",
         {}},
        {"a cut copy, no Fido file",
         false,
         [](const Layout &l) {
             remove_fido(l);
             write_cut_copy(l);
         },
         false,
         1,
         0,
         "it holds 347 bytes, less than the ",
         {}},
        {"a second link as the copy, no Fido file",
         false,
         [](const Layout &l) {
             remove_fido(l);
             link_from_outside(l);
         },
         false,
         1,
         0,
         "cannot recover C:\\KST\\FIDO.CFG from C:\\KST\\FIDO.$CG: access denied (a file with "
         "more than one link); fix this first",
         {}},
        {"an earlier version's KSTPACK.$$$, no Fido file",
         false,
         [](const Layout &l) {
             remove_fido(l);
             write_file(l.kst("KSTPACK.$$$"), l.tree().original_fido());
         },
         false,
         1,
         0,
         "cannot pack C:\\KST\\FIDO.CFG: it is missing, and C:\\KST\\KSTPACK.$$$ beside it was "
         "left by an earlier version",
         {}},
        // Beside the Fido file: a file is an unfinished copy and goes, any
        // other node stays, with its true reason.
        {"a directory as the copy beside the Fido file",
         false,
         [](const Layout &l) { fs::create_directory(l.kst("FIDO.$CG")); },
         false,
         1,
         0,
         "cannot delete the unfinished copy C:\\KST\\FIDO.$CG: access denied (a directory); fix "
         "this first",
         {}},
        {"an empty copy beside the Fido file", false,
         [](const Layout &l) { write_file(l.kst("FIDO.$CG"), ""); }, false, 0, 0, "", PACKS},
        {"a cut copy beside the Fido file", false, write_cut_copy, false, 0, 0, "", PACKS},
        {"a second link as the copy beside the Fido file", false, link_from_outside, false, 0, 0,
         "", PACKS},
        {"an earlier version's KSTPACK.$$$ beside the Fido file", false,
         [](const Layout &l) { write_file(l.kst("KSTPACK.$$$"), "an old copy"); }, false, 0, 0, "",
         PACKS},
        // A read-only copy is renamed as MS-DOS 4.00 renames it, then
        // refused as a read-only Fido file.
        {"a read-only copy, no Fido file",
         false,
         [](const Layout &l) {
             fs::rename(l.kst("FIDO.CFG"), l.kst("FIDO.$CG"));
             fs::permissions(l.kst("FIDO.$CG"), fs::perms::owner_read | fs::perms::group_read |
                                                    fs::perms::others_read);
         },
         false,
         1,
         0,
         "cannot replace C:\\KST\\FIDO.CFG: access denied (read-only: ",
         {{"FIDO.CFG", ORIGINAL}, {"FIDO.$CG", ABSENT}},
         true},
    };
#ifndef _WIN32
    // What only Linux has: a crash through strace, names that differ only
    // in case, FIFOs and sockets.
    std::vector<Row> linux_rows = {
        // Two hosts, one directory.
        {"host 1 killed between its delete and its rename; host 2 packs its own",
         true,
         [](const Layout &) {},
         true,
         0,
         0,
         "",
         {{"FIDO.CFG", PACKED}, {"FIDO.$CG", ABSENT}, {"TWO.CFG", PACKED}, {"TWO.$CG", ABSENT}}},
        {"host 1 killed between its delete and its rename; host 2's Fido file missing",
         true,
         [](const Layout &l) { fs::remove(l.kst("TWO.CFG")); },
         true,
         0,
         0,
         "",
         {{"FIDO.CFG", PACKED}, {"FIDO.$CG", ABSENT}, {"TWO.$CG", ABSENT}}},
        // Names that differ only in case.
        {"the Fido file's twin",
         false,
         [](const Layout &l) { write_file(l.kst("fido.cfg"), "a restore in another case"); },
         false,
         1,
         0,
         "cannot pack C:\\KST\\FIDO.CFG: its directory holds 2 entries named FIDO.CFG, whose "
         "names differ only in case; keep one; fix this first",
         {}},
        {"twin copies beside the Fido file",
         false,
         [](const Layout &l) {
             write_file(l.kst("FIDO.$CG"), "half a copy");
             write_file(l.kst("fido.$cg"), "half a copy");
         },
         false,
         1,
         0,
         "2 entries named FIDO.$CG, its packed copy's name",
         {}},
        {"a FIFO as the copy, no Fido file",
         false,
         [](const Layout &l) {
             remove_fido(l);
             mkfifo(l.kst("FIDO.$CG").c_str(), 0644);
         },
         false,
         1,
         0,
         "cannot recover C:\\KST\\FIDO.CFG from C:\\KST\\FIDO.$CG: access denied (not a regular "
         "file); fix this first",
         {}},
        {"a socket as the copy, no Fido file",
         false,
         [](const Layout &l) {
             remove_fido(l);
             make_socket(l.kst("FIDO.$CG"));
         },
         false,
         1,
         0,
         "access denied (not a regular file)",
         {}},
        {"a FIFO as the copy beside the Fido file",
         false,
         [](const Layout &l) { mkfifo(l.kst("FIDO.$CG").c_str(), 0644); },
         false,
         1,
         0,
         "cannot delete the unfinished copy C:\\KST\\FIDO.$CG: access denied (not a regular "
         "file); fix this first",
         {}},
        {"a socket as the copy beside the Fido file",
         false,
         [](const Layout &l) { make_socket(l.kst("FIDO.$CG")); },
         false,
         1,
         0,
         "access denied (not a regular file)",
         {}},
    };
    rows.insert(rows.end(), linux_rows.begin(), linux_rows.end());
#endif
    return rows;
}

// What is wrong after the row's two nights.
std::string run_row(const Row &row) {
    Layout layout(row.second_host);
    row.setup(layout);
    std::vector<std::string> names;
    for (const auto &change : row.changed)
        names.push_back(change.first);
    std::map<std::string, std::string> before = snapshot_without(layout, names);
    std::string faults;
    // A dry run first, which must stop where the first night stops, with
    // its words, and change nothing at all.
    std::map<std::string, std::string> untouched = snapshot_without(layout, {});
    RunResult dry = row.crash ? RunResult{} : layout.dry_run();
    if (snapshot_without(layout, {}) != untouched) faults += "the dry run changed the tree; ";
    for (int night = 1; night <= 2; ++night) {
        std::string when = "night " + std::to_string(night) + ": ";
        bool crash = row.crash && night == 1;
        RunResult one = layout.run(1, crash ? killed_at_rename() : std::vector<std::string>{});
        if (crash && one.status != 128 + 9)
            faults += when + "host 1 was not killed at its rename (status " +
                      std::to_string(one.status) + " " + printable(one.err) + "); ";
        if (crash && !fs::exists(layout.kst("FIDO.$CG")))
            faults += when + "no copy beside the deleted Fido file; ";
        if (night == 1 && !crash && (dry.status != one.status || dry.err != one.err))
            faults +=
                "the dry run said " + std::to_string(dry.status) + " " + printable(dry.err) + "; ";
        if (!crash && one.status != row.status_1)
            faults += when + "host 1 status " + std::to_string(one.status) + " " +
                      printable(one.err) + "; ";
        if (night == 1 && *row.line && one.err.find(row.line) == std::string::npos)
            faults += when + "host 1 stderr " + printable(one.err, 400) + "; ";
        if (row.read_only_hint && one.err.find(READ_ONLY_HINT) == std::string::npos)
            faults += when + "no read-only hint: " + printable(one.err, 400) + "; ";
        if (!row.second_host) continue;
        RunResult two = layout.run(2);
        if (two.status != row.status_2)
            faults += when + "host 2 status " + std::to_string(two.status) + " " +
                      printable(two.err) + "; ";
        if (two.err.find("FIDO.") != std::string::npos)
            faults += when + "host 2 spoke of host 1's files: " + printable(two.err) + "; ";
    }
    std::map<std::string, std::string> after = snapshot_without(layout, names);
    for (const auto &[path, facts] : before)
        if (!after.count(path) || after[path] != facts) faults += path + " changed; ";
    for (const auto &entry : after)
        if (!before.count(entry.first)) faults += entry.first + " made; ";
    for (const auto &[name, final] : row.changed) {
        std::string path = layout.kst(name);
        bool there = fs::exists(fs::symlink_status(path));
        if (final == ABSENT && there) faults += name + " left; ";
        if (final == ABSENT || !there) {
            if (final != ABSENT) faults += name + " gone; ";
            continue;
        }
        const std::string &want =
            final == PACKED ? layout.tree().packed_fido() : layout.tree().original_fido();
        if (read_file(path) != want) faults += name + " holds " + printable(read_file(path)) + "; ";
    }
    return faults;
}

TEST(Layouts, EachRowTwoNightsLosesNoFidoFileAndTouchesNothingElse) {
    bool have_strace = !find_strace().empty();
    std::vector<Row> table = rows();
    std::vector<std::string> outcomes = run_parallel(table.size(), [&](size_t i) {
        const Row &row = table[i];
        if (row.crash && !have_strace) return std::string();
        std::string faults = run_row(row);
        return faults.empty() ? faults : std::string(row.name) + ": " + faults;
    });
    for (const std::string &outcome : outcomes)
        if (!outcome.empty()) ADD_FAILURE() << outcome;
    bool crash_rows = false;
    for (const Row &row : table)
        crash_rows = crash_rows || row.crash;
    if (crash_rows && !have_strace)
        GTEST_SKIP() << "strace is not installed: the crash rows were not run";
}

// Both hosts of one directory packed at the same instant, round after
// round: each packs its own Fido file, status 0, and leaves no copy.
TEST(Layouts, TwoHostsOfOneDirectoryPackedTogether) {
    // Under wine a run now and then meets the opens of one that has just
    // ended (docs/windows.md): fewer rounds there.
#ifdef _WIN32
    size_t rounds = full_reliability_run() ? 50 : 4;
#else
    size_t rounds = full_reliability_run() ? 200 : 12;
#endif
    std::vector<std::string> outcomes = run_parallel(rounds, [](size_t) {
        Layout layout(true);
        std::string faults;
        for (int night = 1; night <= 2; ++night) {
            RunResult one, two;
            std::thread first([&] { one = layout.run(1); });
            two = layout.run(2);
            first.join();
            if (one.status != 0) faults += "host 1 status " + printable(one.err) + "; ";
            if (two.status != 0) faults += "host 2 status " + printable(two.err) + "; ";
        }
        const std::string &packed = layout.tree().packed_fido();
        for (const char *name : {"FIDO.CFG", "TWO.CFG"})
            if (!fs::exists(layout.kst(name)) || read_file(layout.kst(name)) != packed)
                faults += std::string(name) + " not packed; ";
        for (const char *name : {"FIDO.$CG", "TWO.$CG"})
            if (fs::exists(layout.kst(name))) faults += std::string(name) + " left; ";
        return faults;
    });
    for (const std::string &outcome : outcomes)
        if (!outcome.empty()) ADD_FAILURE() << outcome;
}

} // namespace
