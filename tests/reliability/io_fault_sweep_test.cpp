// SPDX-License-Identifier: MIT
// Whole runs of the real program in which the nth DOS file call fails, for
// n = 1, 2, ... until a run injects nothing, with each DOS error a host
// meets: access denied, sharing violation, read fault, write fault, and a
// full disk as a short write. Every run must leave the Fido file whole and
// the host's other files untouched, and give the status that tells the
// truth; a run that did not complete must be finished by a clean second run.
//
// Bounded form: three tree shapes, each failure once. Full form
// (KSTPACK_RELIABILITY=full): every tree shape and error, each failure both
// once (a transient fault, which the retries may ride out) and from the nth
// call on (a fault that stays).
#include <gtest/gtest.h>

#include <cstdio>

#include "reliability_support.h"

namespace {

constexpr const char *PERSISTENT = "4294967295"; // every call from the nth on

struct SweepResult {
    size_t points = 0; // runs in which a failure was injected
    std::vector<std::string> faults;
};

// Fails call n of the service (any service: "any") with the code, n = 1, 2,
// ..., in parallel batches, until the first run that injects nothing.
SweepResult sweep(const TreeShape &shape, const std::string &service, const std::string &code,
                  bool persistent) {
    SweepResult result;
    size_t batch = parallel_jobs() * 2;
    for (size_t first = 1;; first += batch) {
        std::vector<std::string> outcomes = run_parallel(batch, [&](size_t i) {
            std::string setting = service + ":" + std::to_string(first + i) + ":" + code;
            if (persistent) setting += std::string(":") + PERSISTENT;
            ShapedTree tree(shape);
            std::string log = tree.at("fail.log");
            RunResult run =
                run_kstpack_on(tree, {{"KSTPACK_FAIL", setting}, {"KSTPACK_FAIL_LOG", log}});
            std::string injected = read_file(log);
            if (injected.empty()) {
                std::string faults = run.status == shape.clean_status
                                         ? judge_clean_end(tree)
                                         : "status " + std::to_string(run.status);
                return tagged_outcome(
                    'N', faults.empty() ? "" : setting + ": no failure, yet " + faults);
            }
            std::string faults = judge_with_rerun(tree, run, persistent);
            std::string first_hit = injected.substr(0, injected.find('\n'));
            return tagged_outcome(
                'I', faults.empty() ? "" : setting + " (" + first_hit + "): " + faults);
        });
        for (const std::string &outcome : outcomes) {
            if (outcome.size() > 1) result.faults.push_back(outcome.substr(1));
            if (outcome[0] == 'N') return result;
            ++result.points;
        }
    }
}

struct SweepCase {
    const char *code;    // DOS error, or "short" for a write cut short
    const char *service; // the calls counted
};

// A short write is a fault only writes have, so it is swept over the writes.
const SweepCase ALL_CASES[] = {
    {"5", "any"}, {"32", "any"}, {"30", "any"}, {"29", "any"}, {"short", "write"}};
const SweepCase ACCESS_AND_SHORT[] = {{"5", "any"}, {"short", "write"}};
const SweepCase ACCESS_ONLY[] = {{"5", "any"}}; // a run that writes nothing

// Sweeps the shape with each case (in the bounded form only with the
// bounded cases, and each failure once) and prints the points tried.
template <size_t N>
void sweep_shape(const TreeShape &shape, const SweepCase (&bounded)[N]) {
    bool full = full_reliability_run();
    std::vector<SweepCase> cases(full ? std::begin(ALL_CASES) : std::begin(bounded),
                                 full ? std::end(ALL_CASES) : std::end(bounded));
    size_t total = 0;
    for (const SweepCase &c : cases) {
        for (bool persistent : {false, true}) {
            if (persistent && !full) continue;
            SweepResult r = sweep(shape, c.service, c.code, persistent);
            std::string label = shape.name + " " + c.service + ":" + c.code +
                                (persistent ? " persistent" : " once");
            printf("[ points   ] %-40s %zu\n", label.c_str(), r.points);
            total += r.points;
            // A refused pack writes nothing, so there is no write to fail.
            if (std::string(c.service) == "any" || shape.clean_status != 1) {
                EXPECT_GT(r.points, 0u) << label;
            }
            for (const std::string &fault : r.faults)
                ADD_FAILURE() << label << ": " << fault;
        }
    }
    printf("[ points   ] %s total %zu\n", shape.name.c_str(), total);
    testing::Test::RecordProperty("points_tried", static_cast<int>(total));
}

TEST(IoFaultSweep, SampleTree) {
    sweep_shape(sample_shape(), ALL_CASES);
}

// The other way into place: tmp.cfg on another drive, copied beside the
// Fido file.
TEST(IoFaultSweep, SampleTreeThroughTmpCfg) {
    sweep_shape(through_tmp_cfg(sample_shape()), ALL_CASES);
}

// --keep-previous: the rename of the Fido file to FIDO.~CG in place of its
// delete, failed at every call like the rest.
TEST(IoFaultSweep, SampleTreeKeepingPrevious) {
    sweep_shape(keeping_previous(sample_shape()), ALL_CASES);
    sweep_shape(keeping_previous(through_tmp_cfg(sample_shape())), ACCESS_AND_SHORT);
}

// Every conference is a Fido conference: a record read as zeros would drop
// a record that must stay.
TEST(IoFaultSweep, AllFidoTree) {
    sweep_shape(all_fido_shape(), ACCESS_AND_SHORT);
}

// The Fido file missing, its data in FIDO.$CG after an interrupted run.
TEST(IoFaultSweep, RecoveryTree) {
    sweep_shape(recovery_shape(), ACCESS_AND_SHORT);
}

// A pack refused for a cut CNAMES.ADD, and a fatal exit for a missing one:
// whatever fails meanwhile, neither makes or changes a conference file, and
// the next night answers the same.
TEST(IoFaultSweep, DamagedConferenceTrees) {
    sweep_shape(cut_add_shape(), ACCESS_ONLY);
    sweep_shape(missing_add_shape(), ACCESS_AND_SHORT);
}

TEST(IoFaultSweep, StaleCopyTree) {
    if (!full_reliability_run()) GTEST_SKIP() << "full form only (KSTPACK_RELIABILITY=full)";
    sweep_shape(stale_copy_shape(), ALL_CASES);
    sweep_shape(through_tmp_cfg(stale_copy_shape()), ALL_CASES);
}

// Several buffer fills of each file, and a copy of more than one block.
TEST(IoFaultSweep, LargeTree) {
    if (!full_reliability_run()) GTEST_SKIP() << "full form only (KSTPACK_RELIABILITY=full)";
    sweep_shape(large_shape(), ALL_CASES);
    sweep_shape(through_tmp_cfg(large_shape()), ALL_CASES);
}

} // namespace
