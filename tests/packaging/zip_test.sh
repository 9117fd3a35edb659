#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the Windows zip from the Windows suite's build (cross-built first
# when it is missing) and checks what a Windows user unpacks: one folder,
# the program, the Windows README with its quick start, statuses and Task
# Scheduler line, the texts it names, every text with CR LF line ends.
# Exit 77 (skipped) without the cross compiler, cpack or unzip.
# Usage: zip_test.sh BUILD_DIR SOURCE_DIR
set -eu
build=$1/windows
source=$2
for tool in x86_64-w64-mingw32-g++-posix cpack unzip; do
    command -v "$tool" >/dev/null || { echo "no $tool: skipped"; exit 77; }
done
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$source" -B "$build" --toolchain "$source/cmake/mingw-w64-x86_64.cmake" \
        -DKSTPACK_PLATFORM=windows -DBUILD_TESTING=OFF >/dev/null
fi
cmake --build "$build" -j8 --target kstpack kst_windows_text >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

(cd "$build" && cpack -G ZIP -B "$work" >"$work/cpack.log" 2>&1) || {
    cat "$work/cpack.log"
    exit 1
}
zip=$(ls "$work"/kstpack-*-windows-x86_64.zip)
folder=$(basename "$zip" .zip)
unzip -Z1 "$zip" >"$work/list"
grep -v "^$folder/" "$work/list" && fail "entries outside the folder $folder"
for file in kstpack.exe README.txt kstpack.txt windows.txt LICENSE.txt kstpack-nightly.cmd; do
    grep -qx "$folder/$file" "$work/list" || fail "the zip has no $folder/$file"
done

unzip -q "$zip" -d "$work/unpacked"
top=$work/unpacked/$folder
for text in "$top"/*.txt "$top"/*.cmd; do
    lines=$(wc -l <"$text")
    crs=$(grep -c "$(printf '\r')\$" "$text" || true)
    [ "$lines" -gt 0 ] && [ "$crs" = "$lines" ] || fail "$(basename "$text") lacks CR LF line ends"
done
readme=$top/README.txt
# Windows' own: its quick start, its statuses and the Task Scheduler, and
# no Linux build commands or drive variables, nor files the zip lacks.
for words in 'kstpack.exe -n -C C:\KST' '%ERRORLEVEL%' 'schtasks /create' '99 '; do
    grep -qF -- "$words" "$readme" || fail "README.txt lacks \"$words\""
done
for words in cmake KSTPACK_DRIVE_C docs/; do
    grep -qF -- "$words" "$readme" && fail "README.txt says \"$words\", which is not for Windows"
done

[ "$failures" -eq 0 ] || exit 1
echo "the zip holds what it should"
