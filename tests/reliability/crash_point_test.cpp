// SPDX-License-Identifier: MIT
// The real program killed at each of its system calls that change the disk
// (data and directory writes, commits, truncations, deletes, renames,
// creates, date and attribute changes) in turn, through strace's fault
// injection; then run again. Whatever instant the kill hit, the Fido file is
// whole (or missing with the complete packed copy beside it), the host's
// other files untouched, and the second run ends with the packed Fido file
// and no tmp.cfg or FIDO.$CG left.
//
// Bounded form: the sample tree. Full form: every tree shape.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "reliability_support.h"

namespace {

// Each is counted on its own: strace numbers the calls of each system call.
const char *const CALLS[] = {"write",       "fsync",     "ftruncate", "unlink", "unlinkat",
                             "rename",      "renameat",  "renameat2", "openat", "setxattr",
                             "removexattr", "utimensat", "fchmod",    "close"};

std::string find_strace(void) {
    const char *path = getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/strace";
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "";
}

// What is wrong with a tree just after a kill: the same states a failure may
// leave, except that a copy beside an existing Fido file may be partial.
std::string judge_killed(const ShapedTree &tree) {
    std::map<std::string, std::string> now = tree.entries();
    const std::string &original = tree.original_fido();
    const std::string &packed = tree.packed_fido();
    std::string faults;
    if (now.count("FIDO.CFG")) {
        if (now["FIDO.CFG"] != original && now["FIDO.CFG"] != packed)
            faults +=
                "the Fido file is neither original nor packed: " + printable(now["FIDO.CFG"]) +
                "; ";
    } else if (now.count("FIDO.$CG") == 0) {
        faults += "the Fido file is gone without a copy; ";
    } else if (tree.shape().keep_previous && !tree.shape().fido_in_copy && now.count("FIDO.~CG") &&
               now["FIDO.~CG"] != original) {
        faults +=
            "the Fido file is gone and the previous file is not it: " + printable(now["FIDO.~CG"]) +
            "; ";
    } else if (now["FIDO.$CG"] != packed &&
               !(tree.shape().fido_in_copy && now["FIDO.$CG"] == original)) {
        faults +=
            "the Fido file is gone and its copy is not whole: " + printable(now["FIDO.$CG"]) + "; ";
    }
    return faults;
}

struct CrashResult {
    size_t points = 0;
    std::vector<std::string> faults;
};

CrashResult crash_sweep(const std::string &strace, const TreeShape &shape, const char *call) {
    CrashResult result;
    size_t batch = parallel_jobs();
    for (size_t first = 1;; first += batch) {
        std::vector<std::string> outcomes = run_parallel(batch, [&](size_t i) {
            std::string when = std::to_string(first + i);
            std::string label = std::string(call) + " " + when;
            ShapedTree tree(shape);
            RunResult run = run_kstpack_on(
                tree, {},
                {strace, "-f", "-qq", "-o", "/dev/null", "-e", std::string("trace=") + call, "-e",
                 std::string("inject=") + call + ":signal=KILL:when=" + when});
            if (run.status == shape.clean_status) { // the call was not made that often
                std::string faults = judge_clean_end(tree);
                return tagged_outcome('N',
                                      faults.empty() ? "" : label + ": unkilled run: " + faults);
            }
            if (run.status != 128 + 9)
                return "K" + label + ": status " + std::to_string(run.status) + " " +
                       printable(run.err);
            std::string faults = judge_killed(tree);
            RunResult again = run_kstpack_on(tree);
            if (again.status != shape.clean_status)
                faults += "second run status " + std::to_string(again.status) + " " +
                          printable(again.err) + "; ";
            faults += judge_clean_end(tree);
            return tagged_outcome('K', faults.empty() ? "" : label + ": " + faults);
        });
        for (const std::string &outcome : outcomes) {
            if (outcome.size() > 1) result.faults.push_back(outcome.substr(1));
            if (outcome[0] == 'N') return result;
            ++result.points;
        }
    }
}

TEST(CrashPoints, KilledAtEachDiskChangingCallThenRunAgain) {
    std::string strace = find_strace();
    if (strace.empty()) GTEST_SKIP() << "strace is not installed: crash points not tried";
    {
        // strace must be allowed to trace here (ptrace may be forbidden).
        ShapedTree probe(sample_shape());
        RunResult run = run_kstpack_on(probe, {}, {strace, "-f", "-qq", "-o", "/dev/null"});
        if (run.status != 0)
            GTEST_SKIP() << "strace cannot trace here (" << printable(run.err)
                         << "): crash points not tried";
    }
    // Both ways into place: the copy written beside the Fido file, and
    // tmp.cfg copied there from another drive. A refused pack and a fatal
    // exit write little, and nothing of the host's.
    std::vector<TreeShape> shapes = {sample_shape(), through_tmp_cfg(sample_shape()),
                                     cut_add_shape(), keeping_previous(sample_shape()),
                                     keeping_previous(through_tmp_cfg(sample_shape()))};
    if (full_reliability_run()) {
        shapes.push_back(missing_add_shape());
        for (const TreeShape &shape : {large_shape(), recovery_shape(), stale_copy_shape()}) {
            shapes.push_back(shape);
            shapes.push_back(through_tmp_cfg(shape));
        }
    }
    size_t total = 0;
    for (const TreeShape &shape : shapes) {
        for (const char *call : CALLS) {
            CrashResult r = crash_sweep(strace, shape, call);
            printf("[ points   ] %-24s kill at %-12s %zu\n", shape.name.c_str(), call, r.points);
            total += r.points;
            for (const std::string &fault : r.faults)
                ADD_FAILURE() << shape.name << ": " << fault;
        }
    }
    printf("[ points   ] total %zu\n", total);
    EXPECT_GT(total, 20u);
    testing::Test::RecordProperty("points_tried", static_cast<int>(total));
}

// The host file's name of a traced path: what follows its last '/', upper-cased.
std::string traced_name(const std::string &line, size_t from, char end) {
    size_t stop = line.find(end, from);
    std::string path = line.substr(from, stop == std::string::npos ? 0 : stop - from);
    std::string name = path.substr(path.rfind('/') + 1);
    for (char &c : name)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return name;
}

// A kill loses nothing that was written, so the sweep above cannot show
// what a power cut would: the commits and their order. The copy is written
// through before the Fido file is deleted, since from then on it is what is
// recovered; tmp.cfg, which is only copied from, is not. Beside the Fido
// file the pack writes the copy itself, and tmp.cfg plays no part.
TEST(CrashPoints, OnlyTheCopyIsWrittenThroughAndBeforeTheFidoFileGoes) {
    std::string strace = find_strace();
    if (strace.empty()) GTEST_SKIP() << "strace is not installed: the order is not traced";
    for (bool via_tmp_cfg : {false, true}) {
        SCOPED_TRACE(via_tmp_cfg ? "through tmp.cfg" : "beside the Fido file");
        ShapedTree tree(via_tmp_cfg ? through_tmp_cfg(sample_shape()) : sample_shape());
        std::string log = tree.at("order.log");
        RunResult run =
            run_kstpack_on(tree, {},
                           {strace, "-f", "-qq", "-y", "-o", log, "-e",
                            "trace=fsync,fdatasync,unlink,unlinkat,rename,renameat,renameat2"});
        std::ifstream trace(log);
        if (run.status != 0 && !trace)
            GTEST_SKIP() << "strace cannot trace here (" << printable(run.err) << ")";
        ASSERT_EQ(run.status, 0) << printable(run.err);

        std::vector<std::string> steps; // the calls that succeeded, on the host's names
        for (std::string line; std::getline(trace, line);) {
            if (line.find(" = 0") == std::string::npos) continue;
            size_t call = line.find_first_not_of(' ', line.find(' ')); // after the pid
            if (line.compare(call, 5, "fsync") == 0 || line.compare(call, 9, "fdatasync") == 0) {
                steps.push_back("commit " + traced_name(line, line.find('<') + 1, '>'));
            } else if (line.compare(call, 6, "unlink") == 0) {
                steps.push_back("delete " + traced_name(line, line.find('"') + 1, '"'));
            } else if (line.compare(call, 6, "rename") == 0) {
                size_t from = line.find('"') + 1;
                size_t to = line.find('"', line.find('"', from) + 1) + 1;
                steps.push_back("rename " + traced_name(line, from, '"') + " " +
                                traced_name(line, to, '"'));
            }
        }
        std::vector<std::string> expected = {"commit FIDO.$CG", "delete FIDO.CFG",
                                             "rename FIDO.$CG FIDO.CFG"};
        if (via_tmp_cfg) expected.push_back("delete TMP.CFG");
        EXPECT_EQ(steps, expected);
    }
}

} // namespace
