// SPDX-License-Identifier: MIT
// Packers side by side: several started together on one tree; two in one
// current directory packing two different trees (their drives mapped apart,
// their tmp.cfg one file); one held at the instant between closing tmp.cfg
// and copying it while another packer runs; and other processes holding the
// Fido file or CNAMES.@@@ open in each DOS mode while a pack runs. Each Fido
// file ends original or with its own packed records, never another tree's,
// and a packer that could not pack says so and exits 1.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "held_run.h"
#include "reliability_support.h"

namespace fs = std::filesystem;

namespace {

size_t rounds(size_t bounded, size_t full) {
    return full_reliability_run() ? full : bounded;
}

// A tree of the sample's size and settings (so one KESTRAN.DAT serves both)
// with other conferences and other records.
TreeShape other_tree_shape(void) {
    SampleHost host = sample_host();
    for (size_t n = 0; n < host.conferences.size(); ++n)
        host.conferences[n] = {"OTHER ECHO " + std::to_string(n), n % 2 == 0};
    host.fido_records = {{0, "OTHER ZERO"}, {2, "OTHER TWO"},  {1, "OTHER ONE"},
                         {0, "OTHER ZERO"}, {4, "OTHER FOUR"}, {7, "OTHER STRAY"}};
    host.fido_leading_word = 0x0B0B;
    // Longer than the sample's packed file, so that any of it left behind
    // in a shared tmp.cfg shows.
    host.fido_trailer = "OTHER TRAILER" + std::string(1000, 'T');
    return TreeShape{"other", host, false, ""};
}

// Starts every run at once, each on its own thread.
std::vector<RunResult> run_together(const std::vector<std::function<RunResult()>> &runs) {
    std::vector<RunResult> results(runs.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < runs.size(); ++i)
        threads.emplace_back([&, i] { results[i] = runs[i](); });
    for (std::thread &t : threads)
        t.join();
    return results;
}

bool reports_why(const RunResult &run) {
    return run.err.rfind("kstpack: ", 0) == 0 && run.err.back() == '\n';
}

TEST(Concurrency, PackersStartedTogetherOnOneTree) {
    for (size_t packers : {size_t(2), size_t(4), size_t(8)}) {
        if (packers == 8 && !full_reliability_run()) continue;
        for (size_t round = 0; round < rounds(3, 15); ++round) {
            SCOPED_TRACE(std::to_string(packers) + " packers, round " + std::to_string(round));
            ShapedTree tree(sample_shape());
            std::vector<std::function<RunResult()>> runs(packers,
                                                         [&] { return run_kstpack_on(tree); });
            std::vector<RunResult> results = run_together(runs);
            bool any_done = false;
            for (const RunResult &run : results) {
                EXPECT_TRUE(run.status == 0 || run.status == 1) << run.status << run.err;
                if (run.status == 0) {
                    any_done = true;
                    // A copy another packer let go of beside the missing
                    // Fido file looks as a crash leaves it, and is put in place.
                    EXPECT_TRUE(run.err.empty() || run.err.rfind("kstpack: recovered ", 0) == 0)
                        << printable(run.err);
                } else {
                    EXPECT_TRUE(reports_why(run)) << printable(run.err);
                }
            }
            std::map<std::string, std::string> now = tree.entries();
            if (!any_done) {
                std::string said;
                for (const RunResult &run : results)
                    said += std::to_string(run.status) + ": " + printable(run.err) + "\n";
                EXPECT_NE(now["FIDO.CFG"], tree.packed_fido())
                    << "packed, yet every run said not:\n"
                    << said;
            }
            // Whatever the runs left, it is whole, and a clean run finishes.
            RunResult again = run_kstpack_on(tree);
            EXPECT_EQ(again.status, 0) << again.err;
            EXPECT_EQ(judge_clean_end(tree), "");
        }
    }
}

// The shared current directory: KESTRAN.DAT there, the trees elsewhere.
struct SharedDirectory {
    TempTree work;
    ShapedTree a{sample_shape()};
    ShapedTree b{other_tree_shape()};
    // The shared directory as drive D: as well, another drive than the Fido
    // files': both packs go through the one tmp.cfg there. Otherwise both
    // write their copies beside their own Fido files.
    bool via_tmp_cfg = false;
    std::map<std::string, std::string> drives() const {
        if (!via_tmp_cfg) return {};
        return {{"KSTPACK_DRIVE_D", work.path()}};
    }
    SharedDirectory() {
        std::string dat = a.entries()["KESTRAN.DAT"];
        if (dat != b.entries()["KESTRAN.DAT"]) throw std::runtime_error("KESTRAN.DAT differs");
        work.write("KESTRAN.DAT", dat);
    }
    RunResult run(const ShapedTree &tree, std::map<std::string, std::string> env = {}) {
        env.merge(drives());
        return run_kstpack_at(work.path(), tree.root(), env);
    }
};

TEST(Concurrency, TwoTreesPackedFromOneCurrentDirectory) {
    for (size_t round = 0; round < rounds(4, 25); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        SharedDirectory shared;
        shared.via_tmp_cfg = round % 2 == 0;
        std::vector<RunResult> results = run_together(
            {[&] { return shared.run(shared.a); }, [&] { return shared.run(shared.b); }});
        EXPECT_EQ(judge_run(shared.a, results[0]), "");
        EXPECT_EQ(judge_run(shared.b, results[1]), "");
    }
}

// A stands at an instant when it does not hold tmp.cfg open: between the
// create and the open in its sharing mode (the second open of the name), or
// between writing it and copying it (the third). Meanwhile B, a packer of
// another tree whose Fido file cannot be replaced, runs whole in the same
// directory and leaves its tmp.cfg, its packed data, there. A must still
// end with its own records or its original file.
TEST(Concurrency, APackerNeverTakesTheTmpCfgOfAnother) {
    for (const char *stop : {"TMP.CFG:2", "TMP.CFG:3"}) {
        SCOPED_TRACE(stop);
        SharedDirectory shared;
        shared.via_tmp_cfg = true;
        fs::permissions(shared.b.dir() + "/FIDO.CFG", fs::perms::owner_write,
                        fs::perm_options::remove);
        HeldRun a(shared.work.path(), shared.a.root(), stop, shared.work.at("a"), shared.drives());
        ASSERT_TRUE(a.stopped()) << "A did not reach " << stop;
        RunResult b = shared.run(shared.b);
        EXPECT_EQ(b.status, 1);
        EXPECT_EQ(b.err, "kstpack: cannot replace C:\\KST\\FIDO.CFG: access denied (read-only: "
                         "chmod u+w makes it writable); fix this first\n");
        RunResult result_a = a.resume();
        EXPECT_EQ(judge_run(shared.a, result_a), "");
        std::string fido_a = shared.a.entries()["FIDO.CFG"];
        EXPECT_EQ(fido_a.find("OTHER"), std::string::npos) << "A's Fido file holds B's records";
    }
}

// A stands with its packed copy complete, just before it deletes the Fido
// file (the delete's look at the file is its second open of the name), when
// the Fido file goes away: as it does when a packer of the same tree started
// from another directory at the same instant replaces it first. The only
// complete copy left must not be thrown away.
TEST(Concurrency, APackerWhoseFidoFileVanishesKeepsItsCopy) {
    ShapedTree tree(sample_shape());
    TempTree scratch;
    HeldRun a(tree.dir(), tree.root(), "FIDO.CFG:2", scratch.at("a"));
    ASSERT_TRUE(a.stopped()) << "A did not reach the delete of the Fido file";
    ASSERT_EQ(tree.entries().count("FIDO.$CG"), 1u);
    fs::remove(tree.dir() + "/FIDO.CFG");
    RunResult result_a = a.resume();
    std::map<std::string, std::string> now = tree.entries();
    bool in_place = now.count("FIDO.CFG") && now["FIDO.CFG"] == tree.packed_fido();
    bool kept = now.count("FIDO.$CG") && now["FIDO.$CG"] == tree.packed_fido();
    EXPECT_TRUE(in_place || kept) << "no Fido file and no copy: " << printable(result_a.err);
    EXPECT_EQ(result_a.status, in_place ? 0 : 1) << printable(result_a.err);
}

// Two packers of one tree, started from two directories at one instant,
// both come to FIDO.$CG: B has looked for it and found none and stands
// before creating it, A then makes its copy whole and stands before deleting
// the Fido file. B's create must leave A's copy alone and give up, and A
// puts its copy in place.
TEST(Concurrency, TwoPackersOfOneTreeMeetAtTheCopy) {
    ShapedTree tree(sample_shape());
    TempTree dirs;
    dirs.write("a/KESTRAN.DAT", tree.entries()["KESTRAN.DAT"]);
    dirs.write("b/KESTRAN.DAT", tree.entries()["KESTRAN.DAT"]);
    HeldRun b(dirs.at("b"), tree.root(), "FIDO.$CG:1", dirs.at("b.run"));
    ASSERT_TRUE(b.stopped()) << "B did not reach the create of its copy";
    HeldRun a(dirs.at("a"), tree.root(), "FIDO.CFG:2", dirs.at("a.run"));
    ASSERT_TRUE(a.stopped()) << "A did not reach the delete of the Fido file";
    RunResult result_b = b.resume();
    RunResult result_a = a.resume();
    std::map<std::string, std::string> now = tree.entries();
    bool whole = (now.count("FIDO.CFG") && (now["FIDO.CFG"] == tree.packed_fido() ||
                                            now["FIDO.CFG"] == tree.original_fido())) ||
                 (!now.count("FIDO.CFG") && now["FIDO.$CG"] == tree.packed_fido());
    EXPECT_TRUE(whole) << "Fido file " << printable(now["FIDO.CFG"]) << "; A " << result_a.status
                       << " " << printable(result_a.err) << "; B " << result_b.status << " "
                       << printable(result_b.err);
    if (now["FIDO.CFG"] != tree.packed_fido()) {
        EXPECT_TRUE(result_a.status != 0 && result_b.status != 0) << "a status 0 without the pack";
    }
    EXPECT_EQ(result_b.status, 1);
    EXPECT_EQ(result_b.err,
              "kstpack: another pack is running: C:\\KST\\FIDO.$CG is in use; run again later\n");
    EXPECT_EQ(result_a.status, 0) << printable(result_a.err);
    EXPECT_EQ(now["FIDO.CFG"], tree.packed_fido());
    EXPECT_EQ(now.count("FIDO.$CG"), 0u);
}

// Another process holding a file in a DOS open mode until destroyed.
class Holder {
  public:
    Holder(const std::string &cwd, const std::string &drive_root, const std::string &dos_path,
           unsigned mode) {
        int to_child[2], from_child[2];
        if (pipe2(to_child, O_CLOEXEC) || pipe2(from_child, O_CLOEXEC))
            throw std::runtime_error("pipe");
        std::vector<std::string> env_strings =
            child_environment({{"KSTPACK_DRIVE_C", drive_root}}, {});
        std::vector<char *> envp;
        for (std::string &e : env_strings)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string mode_text = std::to_string(mode);
        char *argv[] = {const_cast<char *>(HOLD_FILE_BINARY), const_cast<char *>(dos_path.c_str()),
                        mode_text.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
        posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        if (posix_spawn(&pid_, HOLD_FILE_BINARY, &actions, nullptr, argv, envp.data()) != 0)
            throw std::runtime_error("posix_spawn");
        posix_spawn_file_actions_destroy(&actions);
        close(to_child[0]);
        close(from_child[1]);
        to_child_ = to_child[1];
        char c;
        while (read(from_child[0], &c, 1) == 1 && c != '\n')
            answer_ += c;
        close(from_child[0]);
    }
    ~Holder() {
        close(to_child_);
        waitpid(pid_, nullptr, 0);
    }
    const std::string &answer() const { return answer_; }

  private:
    pid_t pid_ = -1;
    int to_child_ = -1;
    std::string answer_;
};

TEST(Concurrency, AnotherProcessHoldsTheFidoFileOrCnamesInEachMode) {
    struct Held {
        const char *dos_path;
        // Whether the pack gets through, by the sharing mode (0 compatibility
        // to 4 deny none) and the access (0 read, 1 write, 2 both).
        bool (*pack_goes_on)(unsigned sharing, unsigned access);
        int status_when_blocked;
        const char *blocked_line;
    };
    const Held files[] = {
        // The pack reads it denying writes, then deletes it: another open
        // stops it, first at the open or then at the delete.
        {"C:\\KST\\FIDO.CFG", [](unsigned, unsigned) { return false; }, 1, nullptr},
        // The store opens it for reading and writing, denying nothing.
        {"C:\\KST\\CNAMES.@@@", [](unsigned sharing, unsigned) { return sharing == 4; }, 99,
         "Unable to open CNAMES.@@@ file"},
    };
    struct Case {
        std::string what;
        const Held *held;
        unsigned mode;
    };
    std::vector<Case> cases;
    for (const Held &held : files)
        for (unsigned sharing = 0; sharing <= 4; ++sharing)
            for (unsigned access = 0; access <= 2; ++access)
                cases.push_back({std::string(held.dos_path) + " mode 0x" + std::to_string(sharing) +
                                     std::to_string(access),
                                 &held, sharing << 4 | access});

    std::vector<std::string> outcomes = run_parallel(cases.size(), [&](size_t i) -> std::string {
        const Case &c = cases[i];
        ShapedTree tree(sample_shape());
        std::string faults;
        {
            Holder holder(tree.dir(), tree.root(), c.held->dos_path, c.mode);
            if (holder.answer() != "held") return c.what + ": holder " + holder.answer();
            RunResult run = run_kstpack_on(tree);
            faults = judge_run(tree, run);
            bool goes_on = c.held->pack_goes_on(c.mode >> 4, c.mode & 7);
            int wanted = goes_on ? 0 : c.held->status_when_blocked;
            if (run.status != wanted)
                faults += "status " + std::to_string(run.status) + ", not " +
                          std::to_string(wanted) + "; ";
            if (!goes_on && c.held->blocked_line &&
                tree.entries()["ENDKST"].find(c.held->blocked_line) == std::string::npos)
                faults += "ENDKST does not say " + std::string(c.held->blocked_line) + "; ";
        }
        // Once the other process lets go, a run packs.
        RunResult again = run_kstpack_on(tree);
        if (again.status != 0)
            faults += "run after release: status " + std::to_string(again.status);
        faults += judge_clean_end(tree);
        return faults.empty() ? "" : c.what + ": " + faults;
    });
    for (const std::string &outcome : outcomes)
        if (!outcome.empty()) ADD_FAILURE() << outcome;
}

} // namespace

namespace {

// Conference 3 (LOCAL CHAT) made a Fido conference again, in both files.
void make_conference_3_fido(const ShapedTree &tree) {
    std::string main = read_file(tree.dir() + "/CNAMES.@@@");
    std::string add = read_file(tree.dir() + "/CNAMES.ADD");
    main[2 + 3 * 548 + 27] = 1;
    add[3 * 256 + 127] = 5;
    write_file(tree.dir() + "/CNAMES.@@@", main);
    write_file(tree.dir() + "/CNAMES.ADD", add);
}

// A node at work while a pack runs: whatever it writes is never lost. The
// pack holds the Fido file deny-write from before the scan until its packed
// copy has taken its place, so that a node's open for writing waits, the
// scan sees the conferences as they are when the Fido file is read, and a
// Fido file that changed anyway (written by a program that keeps no sharing
// rules) is not replaced.
TEST(Concurrency, NothingANodeWritesIsLost) {
    SampleHost relit = sample_host();
    relit.conferences[3].fido = true;
    const std::string record_3 = fido_record_bytes({3, "LOCAL CHAT"});
    struct Row {
        const char *label;
        const char *stop; // where the pack stands while the node works
        void (*node)(const ShapedTree &, std::string *faults);
        int status;
        bool packed; // the Fido file ends packed, with conference 3 kept when it was relit
        bool relit;
        bool beside_too = true; // also run with the copy written beside the Fido file
    } rows[] = {
        {"a node opens the Fido file to write it while the copy is made", "FIDO.$CG:1",
         [](const ShapedTree &tree, std::string *faults) {
             Holder node(tree.dir(), tree.root(), "C:\\KST\\FIDO.CFG", 0x42);
             if (node.answer() != "failed 32") *faults += "the node got in: " + node.answer();
         },
         0, true, false},
        {"conference 3 becomes a Fido conference before the Fido file is opened", "FIDO.CFG:1",
         [](const ShapedTree &tree, std::string *) { make_conference_3_fido(tree); }, 0, true,
         true},
        // Only through tmp.cfg does an open stand between the end of the
        // read and the look at the Fido file (the copy's create); beside
        // the Fido file the copy is made before the read.
        {"the Fido file grows by a record behind the sharing rules", "FIDO.$CG:1",
         [](const ShapedTree &tree, std::string *) {
             std::string fido = read_file(tree.dir() + "/FIDO.CFG");
             write_file(tree.dir() + "/FIDO.CFG", fido + std::string(243, 'N'));
         },
         1, false, false, false},
    };
    for (const Row &row : rows)
        for (bool via_tmp_cfg : {false, true}) {
            if (!via_tmp_cfg && !row.beside_too) continue;
            SCOPED_TRACE(std::string(row.label) + (via_tmp_cfg ? ", through tmp.cfg" : ""));
            ShapedTree tree(via_tmp_cfg ? through_tmp_cfg(sample_shape()) : sample_shape());
            TempTree scratch;
            std::string faults;
            std::map<std::string, std::string> drives;
            if (via_tmp_cfg) drives["KSTPACK_DRIVE_D"] = tree.dir();
            HeldRun pack(tree.dir(), tree.root(), row.stop, scratch.at("pack"), drives);
            ASSERT_TRUE(pack.stopped()) << "the pack did not reach " << row.stop;
            std::string before = tree.entries()["FIDO.CFG"];
            row.node(tree, &faults);
            std::string written = tree.entries()["FIDO.CFG"];
            RunResult run = pack.resume();
            EXPECT_EQ(faults, "");
            EXPECT_EQ(run.status, row.status) << printable(run.err);
            std::map<std::string, std::string> now = tree.entries();
            if (row.packed) {
                std::string packed = row.relit ? expected_packed(relit) : tree.packed_fido();
                EXPECT_EQ(now["FIDO.CFG"], packed);
                if (row.relit) {
                    EXPECT_NE(now["FIDO.CFG"].find(record_3), std::string::npos);
                }
            } else {
                EXPECT_EQ(now["FIDO.CFG"], written) << "what the node wrote is lost";
                EXPECT_NE(written, before);
                EXPECT_NE(run.err.find("changed while it was packed"), std::string::npos)
                    << printable(run.err);
            }
            EXPECT_EQ(now.count("FIDO.$CG"), 0u);
        }
}

} // namespace
