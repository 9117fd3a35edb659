// SPDX-License-Identifier: MIT
// Host trees of several shapes, runs of the real program on them, and the one
// judgement every reliability check makes of what a run left behind: the Fido
// file whole (original or packed, or missing only with the complete packed
// FIDO.$CG beside it), the host's other files untouched, and an exit status
// that tells the truth.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "sample_tree.h"
#include "support/run_program.h"
#include "support/temp_tree.h"

// True when KSTPACK_RELIABILITY=full asks for the complete checks; otherwise
// each check runs its bounded form.
bool full_reliability_run(void);

// A host tree to pack, and where its Fido data lies before the run.
struct TreeShape {
    std::string name;
    SampleHost host;
    bool fido_in_copy = false; // the Fido file is missing, its data in FIDO.$CG
    std::string stale_copy;    // an unfinished FIDO.$CG beside the Fido file
    // Damage to the conference files, made after the tree is written; a clean
    // run then ends with clean_status and, unless it is 0, the Fido file as
    // it was.
    void (*damage)(const std::string &host_dir) = nullptr;
    int clean_status = 0;
    // The host's directory (the current one) is drive D: as well: tmp.cfg
    // then lies on another drive than the Fido file, and the pack goes
    // through it and the copy into place, where on the Fido file's drive it
    // writes the copy beside the Fido file at once.
    bool through_tmp_cfg = false;
    // Run with --keep-previous: the unpacked Fido file is kept as FIDO.~CG.
    bool keep_previous = false;
};

// The shape run from another drive (see through_tmp_cfg), named so.
TreeShape through_tmp_cfg(TreeShape shape);
// The shape run with --keep-previous, named so.
TreeShape keeping_previous(TreeShape shape);

// The README's sample; one whose every conference is a Fido conference (a
// conference record read as zeros drops a record that must stay); a large
// one that takes several buffer fills; the sample after an interrupted
// replacement; the sample with an unfinished copy beside its Fido file.
TreeShape sample_shape(void);
TreeShape all_fido_shape(void);
TreeShape large_shape(void);
TreeShape recovery_shape(void);
TreeShape stale_copy_shape(void);
// The sample with CNAMES.ADD cut before a Fido conference (the pack is
// refused), and with it missing (a fatal exit).
TreeShape cut_add_shape(void);
TreeShape missing_add_shape(void);

// The Fido file as a correct pack leaves it, computed from the host's
// records by the rule of the pack, independently of the program.
std::string expected_packed(const SampleHost &host);
// The removal lines a correct pack prints.
std::string expected_removals(const SampleHost &host);

// A tree of a shape in its own temporary directory: drive C: is the tree's
// root, the host lives in C:\KST, which is also the current directory.
class ShapedTree {
  public:
    // The drive root is a directory in a fresh temporary one, or drive_root when given
    // (an empty directory the caller owns, e.g. on a small file system).
    explicit ShapedTree(const TreeShape &shape, const std::string &drive_root = "");
    const TreeShape &shape() const { return shape_; }
    std::string root() const { return root_; }
    std::string dir() const { return root_ + "/" + SAMPLE_HOST_DIR; }
    // A scratch path outside the drive (logs).
    std::string at(const std::string &name) const { return tree_.at(name); }
    // The entries of the host's directory, names upper-cased, with their bytes.
    std::map<std::string, std::string> entries() const;
    const std::string &original_fido() const { return original_fido_; }
    const std::string &packed_fido() const { return packed_; }

  private:
    TreeShape shape_;
    TempTree tree_;
    std::string root_;
    std::string original_fido_;
    std::string packed_;
    std::map<std::string, std::string> inputs_; // KESTRAN.DAT, CNAMES.@@@, CNAMES.ADD
    std::map<std::string, std::string> files_;  // every file of the drive before the run
    friend std::string judge_run(const ShapedTree &, const RunResult &, bool);
    friend std::string judge_clean_end(const ShapedTree &);
};

// Runs kstpack in dir with drive C: on drive_root and extra settings; the
// failure settings of the caller's environment never leak in.
RunResult run_kstpack_at(const std::string &dir, const std::string &drive_root,
                         const std::map<std::string, std::string> &env = {},
                         const std::vector<std::string> &wrapper = {},
                         const std::vector<std::string> &args = {});
RunResult run_kstpack_on(const ShapedTree &tree, const std::map<std::string, std::string> &env = {},
                         const std::vector<std::string> &wrapper = {});

// What is wrong with the state a run left and the status it gave; empty when
// nothing is. Whatever the run met, the host's input files (the conference
// files above all) are as they were, present or missing, and no file was
// made on the drive but tmp.cfg, FIDO.$CG, ENDKST and the Fido file. cleanup_may_fail: the
// failures stay, so that a failed run may not even remove its FIDO.$CG beside the unchanged Fido
// file (the next run takes it for an unfinished copy).
std::string judge_run(const ShapedTree &tree, const RunResult &run, bool cleanup_may_fail = false);
// What is wrong with a tree after a run that should have completed the pack
// (or, for a shape whose clean run does not pack, left the Fido file).
std::string judge_clean_end(const ShapedTree &tree);
// judge_run, then a clean second run when the first did not complete, which
// must finish the job (put a kept copy in place, pack, leave no tmp.cfg or
// FIDO.$CG); the description of every fault, or empty.
std::string judge_with_rerun(const ShapedTree &tree, const RunResult &run,
                             bool cleanup_may_fail = false);

// Runs work(0) ... work(count - 1) on a pool of worker threads and gives the
// results in order. Each run of the program is bound by the wall clock (the
// delay loop is calibrated against the timer tick), so many run at once.
std::vector<std::string> run_parallel(size_t count, const std::function<std::string(size_t)> &work);
// A sweep point's outcome for run_parallel: the tag (one character), then
// the fault found, if any. Built by appending, since g++ 12 at -O3 takes a
// literal put before a temporary string for an overlapping copy
// (-Wrestrict).
std::string tagged_outcome(char tag, const std::string &fault);
size_t parallel_jobs(void);

// Quotes a string of bytes for a failure message.
std::string printable(const std::string &bytes, size_t limit = 160);
