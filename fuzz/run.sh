#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer with leak
# checks, UndefinedBehaviorSanitizer) and runs each for a bounded time on a
# scratch copy of its checked-in seed corpus. Any crash, leak, sanitizer
# report or failed check stops the run with a non-zero status and leaves the
# input in build-fuzz/artifacts/.
#   fuzz/run.sh [seconds per target, default 20]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
build=build-fuzz

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DKSTPACK_FUZZ=ON -DBUILD_TESTING=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target fuzz_host_config fuzz_conf_store fuzz_fido_pack >/dev/null

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$build/artifacts"
for target in host_config conf_store fido_pack; do
    mkdir -p "$scratch/$target"
    cp fuzz/corpus/$target/* "$scratch/$target/"
    # The program's own stderr lines are not wanted; libFuzzer keeps its
    # reports (and the sanitizers') on a copy of stderr.
    if ! "$build/fuzz_$target" -max_total_time="$seconds" -close_fd_mask=2 \
        -artifact_prefix="$build/artifacts/$target-" "$scratch/$target" >"$scratch/$target.log" 2>&1; then
        tail -n 60 "$scratch/$target.log"
        echo "fuzz_$target: FAILED"
        exit 1
    fi
    runs=$(grep -o 'Done [0-9]* runs' "$scratch/$target.log" | tail -1)
    echo "fuzz_$target: ${runs:-no run count} in ${seconds}s, no crash, leak or failed check"
done
