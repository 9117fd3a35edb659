#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Windows suite from the Linux build's tests: configures and builds the
# Windows program and its tests with mingw-w64 in $KST_LINUX_BUILD/windows,
# then runs them under wine, with the differential runs against the Linux
# build. Skipped (status 77), with the reason, where the cross compiler,
# wine or GoogleTest's sources are missing.
set -euo pipefail
cd "$(dirname "$0")/../.."
linux_build=${KST_LINUX_BUILD:?the Linux build directory}
build=$linux_build/windows

skip() {
    echo "skipped: $1"
    exit 77
}
command -v x86_64-w64-mingw32-g++-posix >/dev/null ||
    skip "no mingw-w64 cross compiler (x86_64-w64-mingw32-g++-posix, package g++-mingw-w64-x86-64-posix)"
command -v wine >/dev/null || command -v wine64 >/dev/null || skip "no wine (packages wine, wine64)"
[ -f /usr/src/googletest/googletest/CMakeLists.txt ] ||
    skip "no GoogleTest sources in /usr/src/googletest (package googletest)"

cmake -S . -B "$build" --toolchain cmake/mingw-w64-x86_64.cmake -DKSTPACK_PLATFORM=windows \
    ${KST_WINDOWS_OPTIONS:-} -DKST_LINUX_BUILD="$linux_build" >/dev/null
cmake --build "$build" -j"${KST_JOBS:-8}" >/dev/null
# The wine prefix made once, before the test programs start side by side.
WINEPREFIX="$build/wineprefix" WINEDEBUG=-all "$(command -v wine64 || command -v wine)" \
    "$build/share_holder.exe" >/dev/null 2>&1 || true
# Every case must pass at its first run.
ctest --test-dir "$build" --output-on-failure -j"${KST_WINDOWS_TEST_JOBS:-4}"
