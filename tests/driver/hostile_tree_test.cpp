// SPDX-License-Identifier: MIT
// Host trees laid out as a hostile or careless account could lay them out:
// links, FIFOs, paths that climb, names DOS refuses. The real program runs
// on each, for real and dry; nothing outside the mapped drive may change,
// the conference files stay byte for byte, and the status is the expected
// one in both runs.
#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "driver_support.h"
#include "platform/dos_path_parse.h"
#include "support/tree_snapshot.h"

namespace {

const char *const VICTIM_BYTES = "another account's file: never to be written";

// A drive C: holding the sample host in C:\KST, and beside the drive a
// directory OUT that no run may touch.
struct HostileTree {
    TempTree tree;
    SampleHost sample = sample_host();
    HostileTree() {
        write_sample_host(tree.at("C"), sample);
        tree.write("OUT/VICTIM", VICTIM_BYTES);
        tree.write("OUT/FIDO.CFG", fido_file_bytes(sample));
        tree.write("OUT/EVIL.@@@", "outside");
    }
    std::string kst(const std::string &name) const { return tree.at("C/KST/" + name); }
    std::string out(const std::string &name) const { return tree.at("OUT/" + name); }
    // Replaces line n (from 1) of KESTRAN.DAT.
    void set_line(int n, const std::string &text) const {
        std::string dat = read_file(kst("KESTRAN.DAT"));
        size_t at = 0;
        for (int line = 1; line < n; ++line)
            at = dat.find("\r\n", at) + 2;
        dat.replace(at, dat.find("\r\n", at) - at, text);
        write_file(kst("KESTRAN.DAT"), dat);
    }
    void link_to(const std::string &target, const std::string &name) const {
        std::filesystem::remove(kst(name));
        if (symlink(target.c_str(), kst(name).c_str()) != 0) throw std::runtime_error("symlink");
    }
};

struct Row {
    const char *name;
    std::function<void(HostileTree &)> prepare;
    int status;
    const char *stderr_has; // a line the run must write ("" for none)
    bool packed;            // C:\KST\FIDO.CFG holds the packed records afterwards
    bool as_other_user = false;
    // The current directory is drive D: as well, so that the pack goes
    // through tmp.cfg (another drive than the Fido file's), not straight
    // into the copy beside the Fido file.
    bool through_tmp_cfg = false;
};

std::vector<Row> rows() {
    return {
        {"the sample, as a baseline", [](HostileTree &) {}, 0, "", true},
        // Separators and trailing dots as DOS reads them.
        {"'/' separators name a packed copy's own name",
         [](HostileTree &t) {
             t.set_line(246, "C:/KST/FIDO.$$G");
             std::filesystem::rename(t.kst("FIDO.CFG"), t.kst("FIDO.$$G"));
         },
         1, "cannot pack C:/KST/FIDO.$$G: an extension beginning with $ or ~", false},
        // A dot after the extension names no file, as MS-DOS 4.00 reads it:
        // the packed copy's name is not reached, and nothing is due.
        {"a trailing dot after the extension names no file",
         [](HostileTree &t) {
             t.set_line(246, "C:\\KST\\FIDO.$$G.");
             std::filesystem::rename(t.kst("FIDO.CFG"), t.kst("FIDO.$$G"));
         },
         0, "", false},
        {"'/' separators find the interrupted pack's copy beside the file",
         [](HostileTree &t) {
             t.set_line(246, "C:/KST/FIDO.CFG");
             std::filesystem::rename(t.kst("FIDO.CFG"), t.kst("FIDO.$CG"));
         },
         0, "recovered C:/KST/FIDO.CFG from C:/KST/FIDO.$CG", true},
        // Links as the names the program writes, replaces or deletes.
        {"tmp.cfg a symbolic link out of the tree",
         [](HostileTree &t) { t.link_to(t.out("VICTIM"), "TMP.CFG"); }, 1,
         "cannot create tmp.cfg: access denied (a symbolic link)", false, false, true},
        {"tmp.cfg a hard link to a file out of the tree",
         [](HostileTree &t) {
             if (link(t.out("VICTIM").c_str(), t.kst("TMP.CFG").c_str()) != 0)
                 throw std::runtime_error("link");
         },
         1, "cannot create tmp.cfg: access denied (a file with more than one link)", false, false,
         true},
        {"FIDO.$CG a symbolic link out of the tree",
         [](HostileTree &t) { t.link_to(t.out("VICTIM"), "FIDO.$CG"); }, 1,
         "access denied (a symbolic link)", false},
        {"ENDKST a symbolic link out of the tree",
         [](HostileTree &t) {
             t.link_to(t.out("VICTIM"), "ENDKST");
             t.set_line(1, "14.0"); // the wrong version: the fatal exit writes ENDKST
         },
         99, "", false},
        {"the Fido file a symbolic link inside the drive",
         [](HostileTree &t) {
             std::filesystem::rename(t.kst("FIDO.CFG"), t.kst("REAL.CFG"));
             t.link_to(t.kst("REAL.CFG"), "FIDO.CFG");
         },
         1, "cannot open C:\\KST\\FIDO.CFG: access denied (a symbolic link)", false},
        {"the Fido file a symbolic link out of every drive",
         [](HostileTree &t) { t.link_to(t.out("FIDO.CFG"), "FIDO.CFG"); }, 1,
         "cannot open C:\\KST\\FIDO.CFG: access denied (a symbolic link)", false},
        {"the Fido file a symbolic link to /dev/zero",
         [](HostileTree &t) { t.link_to("/dev/zero", "FIDO.CFG"); }, 1,
         "cannot open C:\\KST\\FIDO.CFG: access denied (a symbolic link)", false},
        {"a symbolic link among the directories is followed",
         [](HostileTree &t) {
             std::filesystem::rename(t.tree.at("C/KST"), t.tree.at("C/REALKST"));
             if (symlink(t.tree.at("C/REALKST").c_str(), t.tree.at("C/KST").c_str()) != 0)
                 throw std::runtime_error("symlink");
         },
         0, "", true},
        // Files that are no files: the opens must not wait.
        {"the Fido file a FIFO",
         [](HostileTree &t) {
             std::filesystem::remove(t.kst("FIDO.CFG"));
             mkfifo(t.kst("FIDO.CFG").c_str(), 0666);
         },
         1, "cannot open C:\\KST\\FIDO.CFG: access denied (not a regular file)", false},
        {"KESTRAN.DAT a FIFO",
         [](HostileTree &t) {
             std::filesystem::remove(t.kst("KESTRAN.DAT"));
             mkfifo(t.kst("KESTRAN.DAT").c_str(), 0666);
         },
         99, "", false},
        {"CNAMES.ADD a FIFO",
         [](HostileTree &t) {
             std::filesystem::remove(t.kst("CNAMES.ADD"));
             mkfifo(t.kst("CNAMES.ADD").c_str(), 0666);
         },
         99, "", false},
        // Paths that would climb out of the drive stay on it.
        {"a drive-relative Fido path climbing out",
         [](HostileTree &t) { t.set_line(246, "C:..\\..\\..\\OUT\\FIDO.CFG"); }, 0, "", false},
        {"a Fido path without a drive climbing out",
         [](HostileTree &t) { t.set_line(246, "..\\..\\..\\OUT\\FIDO.CFG"); }, 0, "", false},
        {"a conference path climbing out",
         [](HostileTree &t) { t.set_line(31, "..\\..\\..\\OUT\\EVIL"); }, 99, "", false},
        // A rooted path without a drive is on the current drive.
        {"a Fido path rooted without a drive",
         [](HostileTree &t) { t.set_line(246, "\\KST\\FIDO.CFG"); }, 0, "", true},
        // Names DOS refuses or cuts.
        {"an empty conference path", [](HostileTree &t) { t.set_line(31, ""); }, 99, "", false},
        {"a line feed in the conference path",
         [](HostileTree &t) { t.set_line(31, "C:\\KST\\CNAMES\n"); }, 99, "", false},
        {"a Fido name cut to 8.3", [](HostileTree &t) { t.set_line(246, "C:\\KST\\FIDO.CFGX"); }, 0,
         "", true},
        {"a conference name cut to 8.3",
         [](HostileTree &t) {
             t.set_line(31, "C:\\KST\\CNAMESXYZ");
             std::filesystem::rename(t.kst("CNAMES.@@@"), t.kst("CNAMESXY.@@@"));
             std::filesystem::rename(t.kst("CNAMES.ADD"), t.kst("CNAMESXY.ADD"));
         },
         0, "", true},
        // Permission refused is access denied, not "nothing to pack".
        {"a Fido directory the user may not search",
         [](HostileTree &t) {
             std::filesystem::create_directory(t.tree.at("C/SHUT"));
             std::filesystem::rename(t.kst("FIDO.CFG"), t.tree.at("C/SHUT/FIDO.CFG"));
             t.set_line(246, "C:\\SHUT\\FIDO.CFG");
             chmod(t.tree.at("C/SHUT").c_str(), 0);
         },
         1,
         "cannot look for C:\\SHUT\\FIDO.CFG (line 246 of KESTRAN.DAT) to tell it from "
         "KESTRAN.DAT: access denied; fix this first",
         false, true},
    };
}

// The bytes of a regular file, without waiting on a FIFO.
std::string regular_bytes(const std::string &path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec))
               ? read_file(path)
               : "(not a regular file)";
}

// Everything of the tree but the drive, and the conference files.
struct Watched {
    std::string outside;
    std::string top;
    std::string main_file;
    std::string add_file;
};

Watched watch(const HostileTree &t) {
    std::string top;
    for (const auto &entry : std::filesystem::directory_iterator(t.tree.path()))
        top += entry.path().filename().string() + " ";
    return {tree_snapshot(t.tree.at("OUT")), top, regular_bytes(t.kst("CNAMES.@@@")),
            regular_bytes(t.kst("CNAMES.ADD"))};
}

// Lets another user work in the whole tree (root passes every permission
// check), keeping the modes the row set.
void open_to_everyone(const HostileTree &t) {
    chmod(t.tree.path().c_str(), 0777);
    for (const auto &entry : std::filesystem::recursive_directory_iterator(t.tree.path())) {
        struct stat st;
        if (lstat(entry.path().c_str(), &st) != 0 || S_ISLNK(st.st_mode)) continue;
        if ((st.st_mode & 0777) == 0) continue; // a row's own refusal
        chmod(entry.path().c_str(), S_ISDIR(st.st_mode) ? 0777 : 0666);
    }
}

RunResult run_on(const HostileTree &t, bool dry, bool as_other_user, bool through_tmp_cfg = false) {
    RunOptions options;
    options.cwd = t.tree.at("C/KST");
    options.env["KSTPACK_DRIVE_C"] = t.tree.at("C");
    if (through_tmp_cfg) options.env["KSTPACK_DRIVE_D"] = t.tree.at("C/KST");
    options.unset = {"KSTPACK_FAIL", "KSTPACK_FAIL_LOG"};
    std::vector<std::string> args;
    if (dry) args.push_back("-n");
    if (as_other_user && geteuid() == 0) {
        args.insert(args.begin(),
                    {"--reuid=65534", "--regid=65534", "--clear-groups", "--", KSTPACK_BINARY});
        return run_program("/usr/bin/setpriv", args, options);
    }
    return run_program(KSTPACK_BINARY, args, options);
}

// What went wrong in one run of a row, or "".
std::string check_row(const Row &row, bool dry) {
    // Root passes every permission check; without setpriv it cannot become
    // another user for the row.
    if (row.as_other_user && geteuid() == 0 && access("/usr/bin/setpriv", X_OK) != 0) return "";
    HostileTree t;
    row.prepare(t);
    if (row.as_other_user) open_to_everyone(t);
    Watched before = watch(t);
    std::string whole = tree_snapshot(t.tree.path());
    RunResult r = run_on(t, dry, row.as_other_user, row.through_tmp_cfg);
    std::string faults;
    if (r.status != row.status) faults += "status " + std::to_string(r.status) + "; ";
    if (r.err.find(row.stderr_has) == std::string::npos) faults += "stderr " + r.err + "; ";
    Watched after = watch(t);
    if (after.outside != before.outside || after.top != before.top)
        faults += "changed outside the drive; ";
    if (after.main_file != before.main_file || after.add_file != before.add_file)
        faults += "conference files changed; ";
    if (dry && tree_snapshot(t.tree.path()) != whole) faults += "the dry run changed the tree; ";
    if (!dry && row.packed && read_file(t.kst("FIDO.CFG")) != packed_fido(t.sample, sample_kept()))
        faults += "not packed; ";
    // Record names from outside the drive are never shown.
    if (!row.packed && r.out.find("removed") != std::string::npos) faults += "records shown; ";
    // Whatever the run made has a name DOS can spell.
    std::error_code ec;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(t.tree.at("C"), ec)) {
        DosPath parsed;
        std::string name = entry.path().filename().string();
        if (dos_path_parse(name.c_str(), DOS_PARSE_PLAIN, &parsed) != 0)
            faults += "made a name DOS cannot spell; ";
    }
    chmod(t.tree.at("C/SHUT").c_str(), 0755); // for the clean-up
    return faults.empty() ? "" : std::string(row.name) + (dry ? " (dry run): " : ": ") + faults;
}

TEST(HostileTree, NothingOutsideTheDriveChangesAndTheStatusSaysWhy) {
    const std::vector<Row> all = rows();
    std::vector<std::string> faults(all.size() * 2);
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&] {
            for (size_t i = next++; i < faults.size(); i = next++)
                faults[i] = check_row(all[i / 2], i % 2 == 1);
        });
    for (std::thread &worker : workers)
        worker.join();
    for (const std::string &fault : faults)
        if (!fault.empty()) ADD_FAILURE() << fault;
}

// A Fido file past what signed 32-bit offsets address is refused with its
// reason before any byte is read (the sanitizer build shows no overflow).
TEST(HostileTree, AFidoFilePastTwoGiBIsRefused) {
    HostileTree t;
    std::string fido = t.kst("FIDO.CFG");
    if (truncate(fido.c_str(), off_t(0x80000000)) != 0)
        GTEST_SKIP() << "the file system takes no file past 2 GiB";
    struct stat st;
    if (stat(fido.c_str(), &st) != 0 || st.st_blocks * 512 > (off_t(1) << 20))
        GTEST_SKIP() << "the file system keeps no sparse files";
    Watched before = watch(t);
    for (bool dry : {false, true}) {
        RunResult r = run_on(t, dry, false);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("cannot open C:\\KST\\FIDO.CFG: access denied (larger than 2 GiB)"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.out.find("removed"), std::string::npos);
    }
    EXPECT_EQ(watch(t).main_file, before.main_file);
    EXPECT_FALSE(std::filesystem::exists(t.kst("TMP.CFG")));
    ASSERT_EQ(stat(fido.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, off_t(0x80000000));
}

} // namespace
