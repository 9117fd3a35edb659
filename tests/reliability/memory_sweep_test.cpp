// SPDX-License-Identifier: MIT
// Whole runs with the near heap cut to every size from nothing up to what a
// pack takes, in small steps: every allocation of a run (file buffers, the
// bitmap, the copy buffer) fails in turn at some size. Whatever memory
// there was, the Fido file is whole, the host's files untouched and the
// status honest; the run after it, with the usual heap, packs.
#include <gtest/gtest.h>

#include "reliability_support.h"

namespace {

// Fine steps where the buffers give out (they shrink down to a few bytes
// before a pack fails), coarse ones up to the default 64 KiB.
std::vector<size_t> heap_sizes(void) {
    bool full = full_reliability_run();
    std::vector<size_t> sizes;
    for (size_t size = 0; size < 4096; size += full ? 8 : 64)
        sizes.push_back(size);
    for (size_t size = 4096; size <= 64 * 1024; size += full ? 256 : 4096)
        sizes.push_back(size);
    return sizes;
}

TEST(MemorySweep, EveryNearHeapSizeUpToAWholePack) {
    std::vector<TreeShape> shapes = {sample_shape()};
    if (full_reliability_run()) shapes.push_back(large_shape());
    std::vector<size_t> sizes = heap_sizes();
    for (const TreeShape &shape : shapes) {
        std::vector<std::string> outcomes = run_parallel(sizes.size(), [&](size_t i) {
            std::string heap = std::to_string(sizes[i]);
            ShapedTree tree(shape);
            RunResult run = run_kstpack_on(tree, {{"KSTPACK_NEAR_HEAP", heap}});
            std::string faults = judge_with_rerun(tree, run);
            return faults.empty() ? "" : "near heap " + heap + ": " + faults;
        });
        size_t tried = 0;
        for (const std::string &outcome : outcomes) {
            ++tried;
            if (!outcome.empty()) ADD_FAILURE() << shape.name << ": " << outcome;
        }
        printf("[ points   ] %s near heap sizes %zu\n", shape.name.c_str(), tried);
    }
}

} // namespace
