#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# differential.sh LINUX_BUILD WINDOWS_BUILD: the Linux program and the
# Windows program (under wine) run on copies of the same trees must agree:
# standard output (CR LF folded to LF), exit status, and every file left
# behind, byte for byte. Drives come from --drive, a DOSBox configuration
# and KSTPACK_DRIVE_C, as a host in an emulator on either system has them.
set -euo pipefail
linux_build=$(cd "$1" && pwd)
windows_build=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine-lib.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# A tree, made into $1 by the sample builder, then changed by the case.
make_tree() {
    mkdir -p "$1"
    "$linux_build/make_sample_tree" "$1" >/dev/null
    case $2 in
    no-fido) rm "$1/KST/FIDO.CFG" ;;
    no-names) rm "$1/KST/CNAMES.@@@" ;;
    empty-fido) : >"$1/KST/FIDO.CFG" ;;
    read-only-fido) chmod a-w "$1/KST/FIDO.CFG" ;;
    # What a crash between the delete and the rename leaves, and an
    # unfinished copy and work file beside the Fido file.
    crashed) mv "$1/KST/FIDO.CFG" "$1/KST/FIDO.\$CG" ;;
    leftovers) echo unfinished >"$1/KST/FIDO.\$CG" && echo stale >"$1/KST/TMP.CFG" ;;
    # A DOS device named as the Fido file (line 246) or the conference
    # files (line 31): never opened, nothing made.
    device-fido) sed -i '246s/.*/C:\\KST\\NUL.CFG\r/' "$1/KST/KESTRAN.DAT" ;;
    device-names) sed -i '31s/.*/C:\\KST\\CON\r/' "$1/KST/KESTRAN.DAT" ;;
    esac
}

# run_case NAME TREE-CHANGE HOW ARGS...: HOW is drive (--drive), dosbox
# (--dosbox-conf) or environment (KSTPACK_DRIVE_C).
run_case() {
    local name=$1 change=$2 how=$3
    shift 3
    local case_dir="$work/$name"
    local side
    for side in linux windows; do
        local tree="$case_dir/$side"
        make_tree "$tree" "$change"
        local root=$tree program=("$linux_build/kstpack")
        if [ "$side" = windows ]; then
            root=$(windows_path "$tree")
            program=(wine "$windows_build/kstpack.exe")
        fi
        local drive_args=() env_args=()
        case $how in
        drive) drive_args=(--drive "C=$root") ;;
        dosbox)
            printf '[autoexec]\nmount c "%s"\nc:\n' "$root" >"$case_dir/$side.conf"
            local conf="$case_dir/$side.conf"
            [ "$side" = windows ] && conf=$(windows_path "$conf")
            drive_args=(--dosbox-conf "$conf")
            ;;
        environment) env_args=("KSTPACK_DRIVE_C=$root") ;;
        esac
        local status=0
        (cd "$case_dir" && env "${env_args[@]}" KSTPACK_TICKS=step "${program[@]}" \
            "${drive_args[@]}" "$@" >"$case_dir/$side.out" 2>"$case_dir/$side.err") || status=$?
        echo "$status" >"$case_dir/$side.status"
        tr -d '\r' <"$case_dir/$side.out" >"$case_dir/$side.lf"
    done
    local bad=""
    cmp -s "$case_dir/linux.status" "$case_dir/windows.status" ||
        bad="status $(cat "$case_dir/linux.status") on Linux, $(cat "$case_dir/windows.status") on Windows"
    cmp -s "$case_dir/linux.lf" "$case_dir/windows.lf" || bad="$bad${bad:+; }standard output differs"
    diff -r "$case_dir/linux" "$case_dir/windows" >"$case_dir/tree.diff" 2>&1 ||
        bad="$bad${bad:+; }the trees differ"
    if [ -n "$bad" ]; then
        echo "FAIL $name: $bad"
        diff "$case_dir/linux.lf" "$case_dir/windows.lf" || true
        cat "$case_dir/tree.diff"
        echo "-- Linux stderr:"; cat "$case_dir/linux.err"
        echo "-- Windows stderr:"; cat "$case_dir/windows.err"
        failures=$((failures + 1))
    else
        echo "ok   $name (status $(cat "$case_dir/linux.status"))"
    fi
}

run_case pack sample drive -C 'C:\KST'
run_case verbose sample drive -v -C 'C:\KST'
run_case dry-run sample drive -n -C 'C:\KST'
run_case dosbox-conf sample dosbox -C 'C:\KST'
run_case environment sample environment -C 'C:\KST'
run_case no-fido-file no-fido drive -C 'C:\KST'
run_case no-conference-names no-names drive -C 'C:\KST'
run_case empty-fido-file empty-fido drive -C 'C:\KST'
run_case read-only-fido-file read-only-fido drive -C 'C:\KST'
run_case after-a-crash crashed drive -C 'C:\KST'
run_case leftovers leftovers drive -C 'C:\KST'
run_case missing-directory sample drive -C 'C:\NOWHERE'
run_case help sample drive --help
run_case device-fido device-fido drive -C 'C:\KST'
run_case device-names device-names drive -C 'C:\KST'

[ "$failures" -eq 0 ]
