// SPDX-License-Identifier: MIT
// Layouts that point the run at files that are not the Fido file it should
// pack: links out of the drive that another account could have made, and a
// line 246 that names the host's own KESTRAN.DAT or CNAMES.ADD. Each runs
// two nights as the suite's own account (root, where it can give a link to
// another); after both, every file of the drive and outside it is as it
// was, but for the one file a pack was due on.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <iostream>
#include <thread>

#include "driver_support.h"
#include "support/host_calls.h"
#include "support/tree_snapshot.h"

namespace {

// Drive C: holding the sample host in C:\KST; beside the drive, OUT holds
// a Fido file SYSTEM.DAT and a second host in OUT\KST, which no run may
// touch unless a link the run trusts leads there.
struct LinkTree {
    TempTree tree;
    SampleHost sample = sample_host();
    LinkTree() {
        write_sample_host(tree.at("C"), sample);
        write_sample_host(tree.at("OUT"), sample);
        tree.write("OUT/SYSTEM.DAT", fido_file_bytes(sample));
    }
    // Replaces line n (from 1) of C:\KST\KESTRAN.DAT.
    void set_line(int n, const std::string &text) const {
        std::string path = tree.at("C/KST/KESTRAN.DAT");
        std::string dat = read_file(path);
        size_t at = 0;
        for (int line = 1; line < n; ++line)
            at = dat.find("\r\n", at) + 2;
        dat.replace(at, dat.find("\r\n", at) - at, text);
        write_file(path, dat);
    }
    // A directory link at name (relative to the tree) to target, given to
    // another account when foreign: "" or why it cannot be made here.
    std::string link(const std::string &target, const std::string &name, bool foreign) const {
        if (!make_symlink(tree.at(target), tree.at(name)))
            return "the host makes no symbolic links (wine makes none)";
        if (foreign && !give_to_other_account(tree.at(name)))
            return "giving a link to another account needs root";
        return "";
    }
};

struct Layout {
    const char *name;
    std::function<std::string(LinkTree &)> lay_out; // "", or why it cannot be laid out
    std::vector<std::string> args;
    int status;             // both nights
    const char *stderr_has; // in the one line both nights write, or "" for none
    const char *packed;     // the file a pack was due on (relative), or null
    const char *made = "";  // a file the runs may leave (relative)
    bool drive_d = false;   // D: is C:\KST as well
};

const char *const FOREIGN = "access denied (a link out of the drive that another account controls)";

std::string line_246(LinkTree &t, const char *path) {
    t.set_line(246, path);
    return "";
}

std::vector<Layout> layouts() {
    using std::filesystem::perms;
    // The Fido file reached through C:\HOST\EVIL, a link to OUT, with HOST
    // in mode, the link given to another account when foreign, and HOST
    // to another account when foreign_holder.
    auto fido_through = [](perms mode, bool foreign, bool foreign_holder) {
        return [=](LinkTree &t) {
            t.tree.mkdir("C/HOST");
            std::filesystem::permissions(t.tree.at("C/HOST"), mode);
            std::string why = t.link("OUT", "C/HOST/EVIL", foreign);
            if (why.empty() && foreign_holder && !give_to_other_account(t.tree.at("C/HOST")))
                why = "giving a directory to another account needs root";
            t.set_line(246, "C:\\HOST\\EVIL\\SYSTEM.DAT");
            return why;
        };
    };
    const perms plain = perms::owner_all | perms::group_read | perms::group_exec |
                        perms::others_read | perms::others_exec;
    const perms everyone = perms::all;
    const perms sticky = perms::all | perms::sticky_bit;
    return {
        // Links among the Fido file's directories.
        {"a link out of the drive made by another account",
         fido_through(plain, true, false),
         {},
         1,
         FOREIGN,
         nullptr},
        {"the run's own link out of the drive, in another account's directory",
         fido_through(plain, false, true),
         {},
         1,
         FOREIGN,
         nullptr},
        {"the run's own link out of the drive, in a directory every account may write",
         fido_through(everyone, false, false),
         {},
         1,
         FOREIGN,
         nullptr},
        {"the run's own link out of the drive, in a sticky directory",
         fido_through(sticky, false, false),
         {},
         0,
         "",
         "OUT/SYSTEM.DAT"},
        {"the run's own link out of the drive",
         fido_through(plain, false, false),
         {},
         0,
         "",
         "OUT/SYSTEM.DAT"},
        {"another account's link inside the drive",
         [](LinkTree &t) {
             t.set_line(246, "C:\\ALIAS\\FIDO.CFG");
             return t.link("C/KST", "C/ALIAS", true);
         },
         {},
         0,
         "",
         "C/KST/FIDO.CFG"},
        // Every other file of the run through such a link.
        {"the current directory through another account's link",
         [](LinkTree &t) { return t.link("OUT/KST", "C/EVIL", true); },
         {"-C", "C:\\EVIL"},
         2,
         FOREIGN,
         nullptr},
        {"the conference files through another account's link",
         [](LinkTree &t) {
             t.set_line(31, "C:\\EVIL\\CNAMES");
             return t.link("OUT/KST", "C/EVIL", true);
         },
         {},
         99,
         "cannot open C:\\EVIL\\CNAMES.@@@: access denied (a link out of the drive",
         nullptr,
         "C/KST/ENDKST"},
        {"the log through another account's link",
         [](LinkTree &t) { return t.link("OUT", "C/EVIL", true); },
         {"--log", "C:\\EVIL\\KSTPACK.LOG"},
         0,
         "cannot write the log C:\\EVIL\\KSTPACK.LOG: access denied",
         "C/KST/FIDO.CFG"},
        // Line 246 naming the host's own files.
        {"KESTRAN.DAT by its path",
         [](LinkTree &t) { return line_246(t, "C:\\KST\\KESTRAN.DAT"); },
         {},
         1,
         "line 246 of KESTRAN.DAT names KESTRAN.DAT, the host's configuration",
         nullptr},
        {"KESTRAN.DAT in lower case with '/'",
         [](LinkTree &t) { return line_246(t, "c:/kst/kestran.dat"); },
         {},
         1,
         "cannot pack c:/kst/kestran.dat: line 246 of KESTRAN.DAT names KESTRAN.DAT",
         nullptr},
        {"KESTRAN.DAT through '..' and cut to 8.3",
         [](LinkTree &t) { return line_246(t, "C:\\KST\\..\\KST\\KESTRAN.DATX"); },
         {},
         1,
         "names KESTRAN.DAT, the host's configuration; fix this first",
         nullptr},
        {"KESTRAN.DAT by its bare name",
         [](LinkTree &t) { return line_246(t, "KESTRAN.DAT"); },
         {},
         1,
         "names KESTRAN.DAT, the host's configuration; fix this first",
         nullptr},
        {"KESTRAN.DAT on another drive letter",
         [](LinkTree &t) { return line_246(t, "D:\\KESTRAN.DAT"); },
         {},
         1,
         "names KESTRAN.DAT, the host's configuration; fix this first",
         nullptr,
         "",
         true},
        {"KESTRAN.DAT through a link",
         [](LinkTree &t) {
             t.set_line(246, "C:\\ALIAS\\KESTRAN.DAT");
             return t.link("C/KST", "C/ALIAS", false);
         },
         {},
         1,
         "names KESTRAN.DAT, the host's configuration; fix this first",
         nullptr},
        {"CNAMES.ADD by its path",
         [](LinkTree &t) { return line_246(t, "C:\\KST\\CNAMES.ADD"); },
         {},
         1,
         "cannot pack C:\\KST\\CNAMES.ADD: line 246 of KESTRAN.DAT names C:\\KST\\CNAMES.ADD, a "
         "conference file (line 31); fix this first",
         nullptr},
        {"CNAMES.ADD rooted on the current drive, in lower case",
         [](LinkTree &t) { return line_246(t, "\\kst\\cnames.add"); },
         {},
         1,
         "names C:\\KST\\CNAMES.ADD, a conference file (line 31)",
         nullptr},
        {"CNAMES.ADD on another drive letter, cut to 8.3",
         [](LinkTree &t) { return line_246(t, "D:\\CNAMES.ADDX"); },
         {},
         1,
         "names C:\\KST\\CNAMES.ADD, a conference file (line 31)",
         nullptr,
         "",
         true},
        {"CNAMES.ADD through a link",
         [](LinkTree &t) {
             t.set_line(246, "C:\\ALIAS\\CNAMES.ADD");
             return t.link("C/KST", "C/ALIAS", false);
         },
         {},
         1,
         "names C:\\KST\\CNAMES.ADD, a conference file (line 31)",
         nullptr},
    };
}

RunResult night(const LinkTree &t, const Layout &row) {
    RunOptions options;
    options.cwd = t.tree.at("C/KST");
    options.env["KSTPACK_DRIVE_C"] = t.tree.at("C");
    if (row.drive_d) options.env["KSTPACK_DRIVE_D"] = t.tree.at("C/KST");
    options.unset = {"KSTPACK_FAIL", "KSTPACK_FAIL_LOG"};
    return run_program(KSTPACK_BINARY, row.args, options);
}

// Every file of the tree, drive and outside, with its facts and bytes, and
// every directory by its name (a run's own file made and gone again moves
// its directory's time), but for the files at the paths left out
// (relative; "" for none).
std::string files_snapshot(const LinkTree &t, const std::vector<std::string> &left_out) {
    std::vector<std::string> lines;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(t.tree.path())) {
        std::string path = entry.path().string();
        bool skip = false;
        for (const std::string &relative : left_out)
            skip = skip || (!relative.empty() && path == t.tree.at(relative));
        if (skip) continue;
        // Appended piece by piece: g++ 12 at -O3 warns (-Wrestrict) of the
        // temporaries that "literal" + string makes here.
        std::string line = path;
        if (entry.is_directory() && !entry.is_symlink()) {
            line += " directory";
        } else {
            line += ' ';
            line += entry_facts(path);
        }
        if (entry.is_regular_file() && !entry.is_symlink()) {
            line += " bytes ";
            line += read_file(path);
        }
        lines.push_back(line);
    }
    return sorted_lines(std::move(lines));
}

// What went wrong in the two nights of a row, or ""; *aside says why a
// row could not be laid out on this host.
std::string check_layout(const Layout &row, std::string *aside) {
    LinkTree t;
    *aside = row.lay_out(t);
    if (!aside->empty()) return "";
    std::string packed = row.packed ? row.packed : "";
    std::string before = files_snapshot(t, {packed, row.made});
    std::string faults;
    for (int n = 1; n <= 2; ++n) {
        RunResult r = night(t, row);
        std::string which = " (night " + std::to_string(n) + ")";
        if (r.status != row.status) faults += "status " + std::to_string(r.status) + which + "; ";
        // One line that says why, or none; a fatal exit shows its screen too.
        bool one_line = row.status == 99 || r.err.find('\n') == r.err.size() - 1;
        bool right = *row.stderr_has ? one_line && r.err.find(row.stderr_has) != std::string::npos
                                     : r.err.empty();
        if (!right) faults += "stderr " + r.err + which + "; ";
    }
    if (files_snapshot(t, {packed, row.made}) != before) faults += "other files changed; ";
    if (row.packed && read_file(t.tree.at(row.packed)) != packed_fido(t.sample, sample_kept()))
        faults += std::string(row.packed) + " not packed; ";
    if (*row.made && !t.tree.exists(row.made)) faults += std::string(row.made) + " not made; ";
    return faults.empty() ? "" : std::string(row.name) + ": " + faults;
}

TEST(LinkLayout, NoFileOutsideTheDriveNorOfTheHostIsPackedInTwoNights) {
    const std::vector<Layout> all = layouts();
    std::vector<std::string> faults(all.size()), aside(all.size());
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&] {
            for (size_t i = next++; i < all.size(); i = next++)
                faults[i] = check_layout(all[i], &aside[i]);
        });
    for (std::thread &worker : workers)
        worker.join();
    for (size_t i = 0; i < all.size(); ++i) {
        if (!faults[i].empty()) ADD_FAILURE() << faults[i];
        if (!aside[i].empty())
            std::cout << "set aside: " << all[i].name << ": " << aside[i] << "\n";
    }
}

} // namespace
