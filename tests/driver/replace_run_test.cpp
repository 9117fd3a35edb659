// SPDX-License-Identifier: MIT
// End-to-end runs in which the Fido file cannot be replaced, or a copy of an
// earlier run lies beside it: the file stays whole and the status says so;
// and the two ways into place, by where the current directory lies.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

#include "driver_support.h"

namespace {

// In a DOS open mode the low bits give the access and bits 4 to 6 the sharing: 0x20 is read access
// (0) with deny-write sharing (2). Others may still read the file while it is held, but not write
// it.
constexpr unsigned MODE_READ_DENY_WRITE = 0x20;
// Write access (1) with the sharing bits at 0, which is compatibility mode.
constexpr unsigned MODE_WRITE_COMPATIBILITY = 0x01;

TEST(ReplaceRun, AReadOnlyFidoFileOrTmpCfgStaysAsItWas) {
    SampleHost sample = sample_host();
    struct {
        const char *file;
        bool other_drive;
        int status;
        std::string err;
    } cases[] = {
        {SAMPLE_FIDO_FILE, false, 1,
         "kstpack: cannot replace C:\\KST\\FIDO.CFG: access denied (read-only: " +
             read_only_hint("C:\\KST\\FIDO.CFG") + " makes it writable); fix this first\n"},
        {SAMPLE_FIDO_FILE, true, 1,
         "kstpack: cannot replace C:\\KST\\FIDO.CFG: access denied (read-only: " +
             read_only_hint("C:\\KST\\FIDO.CFG") + " makes it writable); fix this first\n"},
        // Beside the Fido file the pack has no use for tmp.cfg.
        {"tmp.cfg", false, 0, ""},
        {"tmp.cfg", true, 1,
         "kstpack: cannot create tmp.cfg: access denied (read-only: " + read_only_hint("tmp.cfg") +
             " makes it writable); fix this first\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.other_drive ? ", through tmp.cfg" : ""));
        HostTree host(sample);
        if (!host.exists(c.file)) host.tree.write(std::string(SAMPLE_HOST_DIR) + "/" + c.file, "x");
        std::string before = host.read(c.file);
        std::filesystem::permissions(host.path(c.file), std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::remove);
        RunResult r = run_kstpack(host, c.other_drive ? from_other_drive(host)
                                                      : std::map<std::string, std::string>{});
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(host.read(c.file), before);
        EXPECT_EQ(host.read(SAMPLE_FIDO_FILE),
                  c.status == 0 ? packed_fido(sample, sample_kept()) : fido_file_bytes(sample));
        EXPECT_FALSE(host.exists("FIDO.$CG"));
        if (c.file == std::string(SAMPLE_FIDO_FILE)) {
            EXPECT_EQ(r.out, run_output(sample_removals()));
            if (c.other_drive)
                EXPECT_EQ(host.read("tmp.cfg"), packed_fido(sample, sample_kept()));
            else
                EXPECT_FALSE(host.exists("tmp.cfg"));
        }
    }
}

TEST(ReplaceRun, AFidoFileHeldByAnotherProcessStaysAsItWas) {
    SampleHost sample = sample_host();
    HostTree host(sample);
    HeldFile holder(host, SAMPLE_FIDO_PATH, MODE_READ_DENY_WRITE);
    ASSERT_TRUE(holder.held()) << holder.answer();
    RunResult r = run_kstpack(host);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, run_output(sample_removals()));
    EXPECT_EQ(r.err,
              "kstpack: cannot replace C:\\KST\\FIDO.CFG: sharing violation; run again later\n");
    EXPECT_EQ(host.read(SAMPLE_FIDO_FILE), fido_file_bytes(sample));
    EXPECT_FALSE(host.exists("FIDO.$CG"));
}

TEST(ReplaceRun, APackInterruptedBeforeTheRenameIsFinishedByTheNextRun) {
    SampleHost sample = sample_host();
    HostTree host(sample);
    std::string log = host.tree.at("fail.log");
    RunResult first =
        run_kstpack(host, {{"KSTPACK_FAIL", "rename:1:5"}, {"KSTPACK_FAIL_LOG", log}});
    EXPECT_EQ(read_file(log), "rename 1 5\n");
    EXPECT_EQ(first.status, 1);
    EXPECT_EQ(first.out, run_output(sample_removals()));
    EXPECT_EQ(first.err, "kstpack: cannot rename C:\\KST\\FIDO.$CG to C:\\KST\\FIDO.CFG: "
                         "access denied; the packed file is kept as C:\\KST\\FIDO.$CG; run again "
                         "later\n");
    EXPECT_FALSE(host.exists(SAMPLE_FIDO_FILE));
    EXPECT_EQ(host.read("FIDO.$CG"), packed_fido(sample, sample_kept()));

    RunResult second = run_kstpack(host);
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.err, "kstpack: recovered C:\\KST\\FIDO.CFG from C:\\KST\\FIDO.$CG, left "
                          "by an interrupted pack\n");
    EXPECT_EQ(second.out, run_output()); // the recovered file is packed already
    EXPECT_EQ(host.read(SAMPLE_FIDO_FILE), packed_fido(sample, sample_kept()));
    EXPECT_FALSE(host.exists("FIDO.$CG"));
    EXPECT_FALSE(host.exists("tmp.cfg"));
}

TEST(ReplaceRun, AStaleCopyBesideTheFileIsRemovedUnlessAnotherPackHoldsIt) {
    SampleHost sample = sample_host();
    {
        HostTree host(sample);
        host.tree.write(std::string(SAMPLE_HOST_DIR) + "/FIDO.$CG", "half a copy");
        RunResult r = run_kstpack(host);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(host.read(SAMPLE_FIDO_FILE), packed_fido(sample, sample_kept()));
        EXPECT_FALSE(host.exists("FIDO.$CG"));
    }
    {
        HostTree host(sample);
        host.tree.write(std::string(SAMPLE_HOST_DIR) + "/FIDO.$CG", "another pack's copy");
        HeldFile other_pack(host, "C:\\KST\\FIDO.$CG", MODE_WRITE_COMPATIBILITY);
        ASSERT_TRUE(other_pack.held()) << other_pack.answer();
        RunResult r = run_kstpack(host);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, run_output());
        EXPECT_EQ(
            r.err,
            "kstpack: another pack is running: C:\\KST\\FIDO.$CG is in use; run again later\n");
        EXPECT_EQ(host.read(SAMPLE_FIDO_FILE), fido_file_bytes(sample));
        EXPECT_EQ(host.read("FIDO.$CG"), "another pack's copy");
        EXPECT_FALSE(host.exists("tmp.cfg"));
    }
}

TEST(ReplaceRun, AFullDiskWhileWritingTheCopyLeavesTheFile) {
    SampleHost sample = sample_host();
    for (bool other_drive : {false, true}) {
        SCOPED_TRACE(other_drive ? "through tmp.cfg" : "beside the Fido file");
        HostTree host(sample);
        std::string log = host.tree.at("fail.log");
        std::map<std::string, std::string> env = {{"KSTPACK_FAIL", "write:1:short"},
                                                  {"KSTPACK_FAIL_LOG", log}};
        RunResult r = run_kstpack(host, other_drive ? from_other_drive(host, env) : env);
        EXPECT_EQ(read_file(log).substr(0, 8), "write 1 ");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, run_output(sample_removals()));
        EXPECT_EQ(r.err, other_drive ? "kstpack: cannot write tmp.cfg: disk full; fix this first\n"
                                     : "kstpack: cannot write C:\\KST\\FIDO.$CG: disk full; fix "
                                       "this first\n");
        EXPECT_EQ(host.read(SAMPLE_FIDO_FILE), fido_file_bytes(sample));
        EXPECT_FALSE(host.exists("FIDO.$CG"));
        EXPECT_EQ(host.exists("tmp.cfg"), other_drive);
    }
}

} // namespace

namespace {

// Every call of the services that only the pack uses, failed in turn in the
// real program through KSTPACK_FAIL (the others run before the pack too, and
// fail it fatally; the in-process sweep covers them).
// Every call of the pack's own services failed in turn, without and with
// --keep-previous: a run that does not pack leaves the Fido file as it was,
// or, when only the final rename failed, its packed copy beside it (and
// with the option the previous file too); no night loses both the packed
// and the unpacked file.
TEST(ReplaceRun, EachCallOfThePacksOwnServicesFailedInTurn) {
    SampleHost sample = sample_host();
    const std::string original = fido_file_bytes(sample);
    const std::string packed = packed_fido(sample, sample_kept());
    for (bool keep : {false, true}) {
        int failed_runs = 0;
        std::vector<std::string> args;
        if (keep) args.push_back("--keep-previous");
        for (const char *service :
             {"create", "create_new", "write", "commit", "delete", "rename", "open", "get_time",
              "set_time", "get_attr", "set_attr", "copy_perms"}) {
            for (int n = 1;; ++n) {
                HostTree host(sample);
                std::string log = host.tree.at("fail.log");
                std::string setting = std::string(service) + ":" + std::to_string(n) + ":29";
                RunResult r =
                    run_kstpack(host, args, {{"KSTPACK_FAIL", setting}, {"KSTPACK_FAIL_LOG", log}});
                SCOPED_TRACE(setting + (keep ? " --keep-previous " : " ") + r.err);
                bool kept = host.exists("FIDO.~CG");
                if (kept) {
                    EXPECT_EQ(host.read("FIDO.~CG"), original);
                }
                if (read_file(log).empty()) { // nothing left to fail
                    EXPECT_EQ(r.status, 0);
                    EXPECT_EQ(host.read(SAMPLE_FIDO_FILE), packed);
                    EXPECT_EQ(kept, keep);
                    break;
                }
                ++failed_runs;
                EXPECT_TRUE(r.out == run_output(sample_removals()) || r.out == run_output());
                if (r.status == 0) {
                    EXPECT_EQ(r.err, "");
                    EXPECT_EQ(host.read(SAMPLE_FIDO_FILE), packed);
                    EXPECT_FALSE(host.exists("FIDO.$CG"));
                    EXPECT_EQ(kept, keep);
                    continue;
                }
                EXPECT_EQ(r.status, 1);
                EXPECT_EQ(r.err.rfind("kstpack: cannot ", 0), 0u);
                EXPECT_EQ(r.err.find('\n'), r.err.size() - 1);
                if (host.exists(SAMPLE_FIDO_FILE)) {
                    EXPECT_EQ(host.read(SAMPLE_FIDO_FILE), original);
                    EXPECT_FALSE(host.exists("FIDO.$CG"));
                    EXPECT_FALSE(kept);
                } else {
                    EXPECT_EQ(host.read("FIDO.$CG"), packed);
                    EXPECT_EQ(kept, keep);
                }
            }
        }
        EXPECT_GT(failed_runs, 8);
    }
}

} // namespace

namespace {

// The entries of a directory, names upper-cased, with their bytes.
std::map<std::string, std::string> entries_of(const std::string &dir) {
    std::map<std::string, std::string> found;
    for (const auto &entry : std::filesystem::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        // Upper-casing lets callers look up TMP.CFG whatever the spelling on disk. The cast to
        // unsigned char is needed because toupper is undefined for negative values other than EOF.
        for (char &c : name)
            c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        found[name] = entry.is_regular_file() ? read_file(entry.path().string()) : "(directory)";
    }
    return found;
}

// Where the current directory lies decides the way into place: on the Fido
// file's drive (and file system) the pack writes FIDO.$CG beside it at
// once and never touches tmp.cfg; elsewhere it writes tmp.cfg there and
// copies it. Each layout packs, and with the final rename refused leaves the
// packed copy for the next run; a stale tmp.cfg tells which way was taken.
TEST(ReplaceRun, TheWayIntoPlaceFollowsWhereTheCurrentDirectoryLies) {
    const std::string STALE = "a tmp.cfg of an earlier run";
    struct Layout {
        const char *name;
        // The current directory, made in the tree or elsewhere ("" if none
        // can be had here), and the extra drive mapping for the run.
        std::string (*cwd)(const HostTree &, const TempTree &elsewhere);
        bool drive_d; // the current directory is drive D:
        bool through_tmp_cfg;
    };
    const Layout layouts[] = {
        {"the Fido file's directory", [](const HostTree &h, const TempTree &) { return h.dir(); },
         false, false},
        {"another directory of drive C:",
         [](const HostTree &h, const TempTree &) { return h.tree.at("WORK"); }, false, false},
        {"another drive", [](const HostTree &, const TempTree &e) { return e.at("D"); }, true,
         true},
        {"no drive, another file system",
         [](const HostTree &h, const TempTree &) -> std::string {
#ifdef _WIN32
             (void)h;
             return ""; // Linux's /dev/shm; wine has no second file system to take
#else
             struct stat shm, tree;
             if (stat("/dev/shm", &shm) != 0 || stat(h.tree.path().c_str(), &tree) != 0 ||
                 shm.st_dev == tree.st_dev || access("/dev/shm", W_OK) != 0)
                 return "";
             char pattern[] = "/dev/shm/kstpack-layout-XXXXXX";
             const char *made = mkdtemp(pattern);
             return made ? made : "";
#endif
         },
         false, true},
    };
    SampleHost sample = sample_host();
    const std::string original = fido_file_bytes(sample);
    const std::string packed = packed_fido(sample, sample_kept());
    for (const Layout &layout : layouts) {
        for (bool refused : {false, true}) {
            SCOPED_TRACE(std::string(layout.name) + (refused ? ", the rename refused" : ""));
            HostTree host(sample);
            TempTree elsewhere;
            std::string cwd = layout.cwd(host, elsewhere);
            if (cwd.empty()) {
                std::cout << "[ SKIPPED  ] " << layout.name << ": no such directory here\n";
                continue;
            }
            std::filesystem::create_directories(cwd);
            if (cwd != host.dir()) write_file(cwd + "/KESTRAN.DAT", host.read("KESTRAN.DAT"));
            write_file(cwd + "/tmp.cfg", STALE);
            std::map<std::string, std::string> before_cwd = entries_of(cwd);

            RunOptions options;
            options.cwd = cwd;
            options.env["KSTPACK_DRIVE_C"] = host.tree.path();
            if (layout.drive_d) options.env["KSTPACK_DRIVE_D"] = cwd;
            options.unset = {"KSTPACK_FAIL", "KSTPACK_FAIL_LOG"};
            if (refused) {
                options.env["KSTPACK_FAIL"] = "rename:1:5";
                options.unset = {"KSTPACK_FAIL_LOG"};
            }
            RunResult r = run_program(KSTPACK_BINARY, {}, options);
            EXPECT_EQ(r.out, run_output(sample_removals()));
            std::map<std::string, std::string> now = entries_of(host.dir());
            if (!refused) {
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_EQ(r.err, "");
                EXPECT_EQ(now["FIDO.CFG"], packed);
            } else {
                EXPECT_EQ(r.status, 1);
                EXPECT_NE(r.err.find("the packed file is kept as C:\\KST\\FIDO.$CG"),
                          std::string::npos)
                    << r.err;
                EXPECT_EQ(now.count("FIDO.CFG"), 0u);
                EXPECT_EQ(now["FIDO.$CG"], packed);
            }
            // Beside the Fido file nothing else is left.
            for (const char *name : {"CNAMES.@@@", "CNAMES.ADD", "KESTRAN.DAT", "FIDO.CFG"})
                now.erase(name);
            if (refused) now.erase("FIDO.$CG");
            if (cwd == host.dir()) {
                EXPECT_EQ(now["TMP.CFG"], STALE);
                now.erase("TMP.CFG");
            }
            EXPECT_TRUE(now.empty()) << "left beside the Fido file: " << now.begin()->first;
            // The current directory: the stale tmp.cfg as it was when the
            // pack never needed it; rewritten and removed after a copy, or,
            // when the copy's rename failed, holding the packed data.
            std::map<std::string, std::string> expected_cwd = before_cwd;
            if (layout.through_tmp_cfg) {
                if (refused)
                    expected_cwd["TMP.CFG"] = packed;
                else
                    expected_cwd.erase("TMP.CFG");
            }
            if (cwd != host.dir()) {
                EXPECT_EQ(entries_of(cwd), expected_cwd);
            }

            if (refused) { // the next run puts the copy in place
                options.env.erase("KSTPACK_FAIL");
                options.unset = {"KSTPACK_FAIL", "KSTPACK_FAIL_LOG"};
                RunResult again = run_program(KSTPACK_BINARY, {}, options);
                EXPECT_EQ(again.status, 0) << again.err;
                EXPECT_EQ(host.read(SAMPLE_FIDO_FILE), packed);
                EXPECT_FALSE(host.exists("FIDO.$CG"));
            }
            if (cwd.rfind("/dev/shm/", 0) == 0) std::filesystem::remove_all(cwd);
        }
    }
}

} // namespace
