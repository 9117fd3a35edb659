#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The DOS smoke suite: builds the Linux and the DOS program, then runs
# KSTPACK.EXE under DOSBox on small generated host trees and checks that every
# result is byte-identical to the Linux build's on the same tree: standard
# output, ERRORLEVEL, and every file the run leaves in the tree (the Fido file,
# tmp.cfg, ENDKST, ...). A fatal run must also show its message on the text
# screen, read back with SCRDUMP.EXE, on a VGA, an EGA, a CGA and a monochrome
# adapter; a run whose output goes to the console must show each line on a
# row of its own (DOSBox's console starts a new line on a bare LF as well, so
# this shows the console path works, not the CR LF that a real DOS console
# needs). Dry runs (-n) must leave the tree unchanged, and help, version and
# a bad argument must answer as on Linux without touching it. Runs with part
# of conventional memory taken away (DOSBox's LOADFIX) make the conference
# store fall back to smaller far caches. RTTEST.EXE checks the DOS runtime.
# A fatal run is timed in BIOS ticks (TICKS.EXE) under fixed cycles, so that
# retries DOS would not make show. A read-only Fido file must be refused and
# kept as it is; it lies on a FAT image made with mtools, since DOSBox
# reports no attributes on a mounted host directory.
#
# What DOSBox cannot show stays tested on Linux only: it enforces no sharing
# modes (SHARE's conflicts never occur), and does not keep file dates set
# through a handle or attributes on a mounted host directory, so dates and
# attributes are not compared here (but for the read-only case).
#
# Needs: cmake, g++, binutils (ld, objcopy), dosbox, mtools. Exits non-zero on any
# failure; each DOSBox run is bounded by DOSBOX_TIMEOUT seconds (default 60).
# KST_LINUX_BUILD and KST_DOS_BUILD name the build directories (build-dosdev,
# build-dos); KST_SMOKE_KEEP=1 keeps the work directory for a look.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
source tests/dos/dosbox-lib.sh

linux_build=${KST_LINUX_BUILD:-build-dosdev}
dos_build=${KST_DOS_BUILD:-build-dos}
jobs=$(nproc)

for tool in cmake g++ objcopy dosbox timeout mformat mcopy mattrib; do
    command -v "$tool" >/dev/null || { echo "run-smoke: $tool is not installed" >&2; exit 2; }
done

# Only the program is needed of the Linux build; a build directory that is
# already configured (the CI's own, say) keeps its settings.
linux_options=()
[ -e "$linux_build/CMakeCache.txt" ] || linux_options=(-DBUILD_TESTING=OFF)
cmake -S . -B "$linux_build" "${linux_options[@]}" >/dev/null
cmake --build "$linux_build" -j"$jobs" --target kstpack >/dev/null
cmake -S . -B "$dos_build" -DKSTPACK_PLATFORM=dos >/dev/null
cmake --build "$dos_build" -j"$jobs" >/dev/null
linux_program=$root/$linux_build/kstpack

work=$(mktemp -d "${TMPDIR:-/tmp}/kst-dos-smoke.XXXXXX")
[ -n "${KST_SMOKE_KEEP:-}" ] || trap 'rm -rf "$work"' EXIT
g++ -std=c++20 -O1 -I tools tests/dos/smoke_trees.cpp tools/sample_tree.cpp -o "$work/smoke_trees"

# The files of a directory into the root of a new 1.44 MB floppy image and
# back, with DOS's read-only bit for a file its owner may not write (and
# mode 0444 for one coming back read-only). Names must be 8.3.
export MTOOLS_SKIP_CHECK=1
fat_pack() { # DIR IMAGE
    rm -f "$2"
    mformat -C -f 1440 -i "$2" ::
    local file name
    for file in "$1"/*; do
        [ -f "$file" ] || continue
        name=$(basename "$file" | tr a-z A-Z)
        mcopy -m -i "$2" "$file" "::$name"
        [ "$(stat -c %A "$file" | cut -c3)" = w ] || mattrib -i "$2" +r "::$name"
    done
}
fat_unpack() { # IMAGE DIR
    rm -rf "$2"
    mkdir -p "$2"
    mcopy -n -m -i "$1" '::*' "$2/" 2>/dev/null || true
    local line
    mattrib -i "$1" '::*' 2>/dev/null | while read -r line; do
        case "$line" in
        *R*::/*) chmod 0444 "$2/${line##*::/}" ;;
        esac
    done
}

passed=0
failed=0
fail() {
    echo "FAIL $1: $2"
    failed=$((failed + 1))
}

# Writes a batch file with DOS line ends.
write_batch() {
    sed 's/$/\r/' >"$1"
}

# A listing of the files under a tree, names folded to upper case as DOS
# shows them, with a checksum of each.
tree_listing() {
    (cd "$1" && find . -type f -print0 | sort -z | xargs -0 -r md5sum |
        awk '{ print toupper($2), $1 }' | sort)
}

# --- the runtime self-test, with and without an XMS driver ---
selftest=$work/selftest
mkdir -p "$selftest"
cp "$dos_build/RTTEST.EXE" "$selftest/"
{
    echo '@echo off'
    echo 'set PATH=C:\ONE;C:\TWO'
    batch_run_recording 'RTTEST.EXE a b > OUT.TXT' EL.TXT
} | write_batch "$selftest/RUN.BAT"
for xms in true false; do
    rm -f "$selftest/OUT.TXT" "$selftest/EL.TXT"
    if ! DOSBOX_XMS=$xms dosbox_exec "$selftest"; then
        fail "rttest (xms $xms)" "DOSBox did not finish"
    elif [ "$(recorded_status "$selftest/EL.TXT")" != 7 ] ||
        ! grep -qx '[0-9]* passed, 0 failed' "$selftest/OUT.TXT" ||
        [ "$(tail -n 2 "$selftest/OUT.TXT" | tr '\n' ' ')" != "exit 2 exit 1 " ]; then
        fail "rttest (xms $xms)" "$(tr '\n' ' ' <"$selftest/OUT.TXT") status $(recorded_status "$selftest/EL.TXT")"
    else
        passed=$((passed + 1))
    fi
done

# --- the start-up refuses a DOS older than 3.30 ---
startup=$work/startup
mkdir -p "$startup"
cp "$dos_build/SCRDUMP.EXE" "$startup/"
{
    echo '@echo off'
    echo 'ver set 3 20'
    batch_run_recording 'SCRDUMP.EXE OLD.SCR > OLD.TXT' OLDEL.TXT
    echo 'ver set 3 30'
    batch_run_recording 'SCRDUMP.EXE NEW.SCR' NEWEL.TXT
} | write_batch "$startup/RUN.BAT"
if ! dosbox_exec "$startup"; then
    fail startup "DOSBox did not finish"
elif [ "$(cat "$startup/OLD.TXT")" != $'This program needs DOS 3.3 or later.\r' ] ||
    [ "$(recorded_status "$startup/OLDEL.TXT")" != 255 ] || [ -e "$startup/OLD.SCR" ] ||
    [ "$(recorded_status "$startup/NEWEL.TXT")" != 0 ] || [ ! -e "$startup/NEW.SCR" ]; then
    fail startup "DOS 3.20: $(cat "$startup/OLD.TXT") status $(recorded_status "$startup/OLDEL.TXT"); DOS 3.30: status $(recorded_status "$startup/NEWEL.TXT")"
else
    passed=$((passed + 1))
fi

# --- the fatal run's time under fixed cycles, in BIOS ticks ---
# Without KESTRAN.DAT the program shows its message, sounds its tone (0.3 s)
# and pauses 3 s before it ends: 60 ticks, a few more for its calibration.
# An open retried 16 times would add 5 s (91 ticks); DOSBox's own
# extended-error answers suggest a retry for every failure, DOS's do not
# for a missing file.
timed=$work/timed
"$work/smoke_trees" "$timed" >/dev/null
rm "$timed/sample/KST/KESTRAN.DAT"
e=$work/e-timed
mkdir -p "$e"
cp "$dos_build/KSTPACK.EXE" "$dos_build/TICKS.EXE" "$e/"
{
    echo '@echo off'
    echo 'c:'
    echo 'cd \KST'
    echo 'E:\TICKS.EXE > E:\T0.TXT'
    batch_run_recording 'E:\KSTPACK.EXE > E:\OUT.TXT' 'E:\EL.TXT'
    echo 'E:\TICKS.EXE > E:\T1.TXT'
} | write_batch "$e/RUN.BAT"
if ! DOSBOX_CYCLES='fixed 20000' DOSBOX_MOUNTS="c $timed/sample" dosbox_exec "$e"; then
    fail "fatal-time" "DOSBox did not finish"
else
    ticks=$(($(recorded_status "$e/T1.TXT") - $(recorded_status "$e/T0.TXT")))
    [ "$ticks" -ge 0 ] || ticks=$((ticks + 1573040)) # past midnight
    if [ "$(recorded_status "$e/EL.TXT")" != 99 ] || [ "$ticks" -lt 55 ] || [ "$ticks" -gt 82 ]; then
        fail "fatal-time" "status $(recorded_status "$e/EL.TXT"), $ticks ticks (55 to 82 expected)"
    else
        passed=$((passed + 1))
    fi
fi

# --- whole runs, DOS against Linux ---

# A dry run (-n) must leave the tree as it was, with the standard output and
# status of the Linux build's dry run and of the real run that follows; only
# where the program has the option.
# Each plan is case:xms:check. With an XMS driver the overlay lives in
# extended memory; without one, in the far heap, which "large" (a 900 KB Fido
# file) outgrows: there only the unchanged tree is checked.
dry_plans="sample:true:full otherdrive:true:full recover:true:full unfinished:true:full
    cached:true:full nofile:true:full nodat-svga_s3:true:full large:true:full
    unfinished:false:full large:false:tree"
has_dry_run=false
"$linux_program" --version >/dev/null 2>&1 && has_dry_run=true
$has_dry_run || echo "run-smoke: the program has no command line yet; dry runs skipped"

"$work/smoke_trees" "$work/linux"
"$work/smoke_trees" "$work/dos"
# The dry run of the current case under DOSBox (with or without XMS) and on
# Linux; check "full" compares their output and status, "tree" only that the
# tree is unchanged. Uses the variables of the loop below.
dry_check() {
    local xms=$1 check=$2 linux_dry_status
    tree_listing "$dos_root" >"$work/$name.before"
    set +e
    (cd "$linux_root/$directory" && PATH=$linux_path KSTPACK_DRIVE_C=$linux_root \
        KSTPACK_DRIVE_D=$linux_root/D timeout "${DOSBOX_TIMEOUT:-60}" "$linux_program" -n \
        >"$work/$name.drystdout" 2>/dev/null)
    linux_dry_status=$?
    set -e
    {
        echo '@echo off'
        echo "set PATH=$dos_path"
        echo 'c:'
        echo "cd \\$directory"
        batch_run_recording 'E:\KSTPACK.EXE -n > E:\DRY.TXT' 'E:\DRYEL.TXT'
    } | write_batch "$e/RUN.BAT"
    local mounts="c $dos_root"
    [ -d "$dos_root/D" ] && mounts="$mounts d $dos_root/D"
    if ! DOSBOX_XMS=$xms DOSBOX_MACHINE=$machine DOSBOX_MOUNTS=$mounts dosbox_exec "$e"; then
        fail "$name-dry" "DOSBox did not finish the dry run"
        return
    fi
    local problems=()
    tree_listing "$dos_root" | cmp -s - "$work/$name.before" || problems+=("the DOS dry run changed the tree")
    tree_listing "$linux_root" | cmp -s - "$work/$name.before" || problems+=("the Linux dry run changed the tree")
    if [ "$check" = full ]; then
        [ "$(recorded_status "$e/DRYEL.TXT")" = "$linux_dry_status" ] ||
            problems+=("dry-run ERRORLEVEL $(recorded_status "$e/DRYEL.TXT"), Linux $linux_dry_status")
        cmp -s "$e/DRY.TXT" "$work/$name.drystdout" || problems+=("dry-run standard output differs")
        cp "$e/DRY.TXT" "$work/$name.dosdry"
    fi
    if [ ${#problems[@]} -eq 0 ]; then
        passed=$((passed + 1))
    else
        fail "$name-dry (xms $xms)" "$(printf '%s; ' "${problems[@]}")"
    fi
}

# KiB of conventional memory to take away so that KSTPACK.EXE loads with the
# given room to spare: what DOS needs to load it (image, the header's minimum
# allocation, PSP and environment) is read from its MZ header. DOSBox, as set
# up here, has 632 KiB free.
reserve_for() {
    local spare_kib=$1 exe=$dos_build/KSTPACK.EXE size minimum
    size=$(stat -c %s "$exe")
    minimum=$(od -An -tu2 -j10 -N2 "$exe" | tr -d ' ')
    echo $((632 - (size - 32 + minimum * 16 + 256 + 512 + 1023) / 1024 - spare_kib))
}

while read -r name kind machine memory; do
    case $memory in
    none) reserved=$(reserve_for 4) ;;      # neither cache fits
    recent) reserved=$(reserve_for 24) ;;   # the 11,824-byte cache fits, the whole store not
    *) reserved=0 ;;
    esac
    rm -f "$work/$name.dosdry"
    [ "$kind" != readonly ] || cp "$work/dos/$name/D/FIDO.CFG" "$work/$name.fido"
    linux_root=$work/linux/$name
    dos_root=$work/dos/$name
    # E: holds the programs, the batch file and what the run records, so that
    # the host tree on C: holds only what kstpack itself leaves there.
    e=$work/e-$name
    mkdir -p "$e"
    cp "$dos_build/KSTPACK.EXE" "$dos_build/SCRDUMP.EXE" "$e/"

    # On Linux a path without a drive letter, as PATH gives them, is a Linux
    # path.
    directory=KST dos_path='Z:\' linux_path=$PATH
    if [ "$kind" = path ]; then
        directory= dos_path='C:\KST' linux_path=$linux_root/KST:$PATH
    fi

    if $has_dry_run; then
        for plan in $dry_plans; do
            IFS=: read -r plan_case xms check <<<"$plan"
            [ "$plan_case" = "$name" ] && dry_check "$xms" "$check"
        done
    fi

    set +e
    (cd "$linux_root/$directory" && PATH=$linux_path KSTPACK_DRIVE_C=$linux_root \
        KSTPACK_DRIVE_D=$linux_root/D \
        timeout "${DOSBOX_TIMEOUT:-60}" "$linux_program" >"$work/$name.stdout" 2>"$work/$name.stderr")
    linux_status=$?
    set -e

    redirect='> E:\OUT.TXT'
    [ "$kind" = console ] && redirect=
    {
        echo '@echo off'
        echo 'cls'
        echo "set PATH=$dos_path"
        echo 'c:'
        echo "cd \\$directory"
        [ "$reserved" -gt 0 ] && echo "loadfix -$reserved > NUL"
        batch_run_recording "E:\KSTPACK.EXE $redirect" 'E:\EL.TXT'
        [ "$reserved" -gt 0 ] && echo "loadfix -f > NUL"
        echo 'E:\SCRDUMP.EXE E:\SCREEN.TXT E:\ATTRS.TXT'
    } | write_batch "$e/RUN.BAT"
    mounts="c $dos_root" images=
    if [ "$kind" = readonly ]; then
        # DOSBox shows attributes only on a FAT image.
        fat_pack "$dos_root/D" "$work/$name.img"
        images="d $work/$name.img"
    elif [ -d "$dos_root/D" ]; then
        mounts="$mounts d $dos_root/D"
    fi
    if ! DOSBOX_MACHINE=$machine DOSBOX_MOUNTS=$mounts DOSBOX_IMAGES=$images dosbox_exec "$e"; then
        fail "$name" "DOSBox did not finish"
        continue
    fi
    [ -z "$images" ] || fat_unpack "$work/$name.img" "$dos_root/D"
    dos_status=$(recorded_status "$e/EL.TXT")

    problems=()
    [ "$dos_status" = "$linux_status" ] || problems+=("ERRORLEVEL $dos_status, Linux $linux_status")
    if [ "$kind" = console ]; then
        # Each line the Linux build wrote stands on a screen row of its own.
        grep -v '^$' "$work/$name.stdout" >"$work/$name.lines"
        grep -Fx -f "$work/$name.lines" "$e/SCREEN.TXT" >"$work/$name.shown" || true
        cmp -s "$work/$name.lines" "$work/$name.shown" || problems+=("the console shows: $(tr '\n' '|' <"$e/SCREEN.TXT")")
    else
        cmp -s "$e/OUT.TXT" "$work/$name.stdout" || problems+=("standard output differs")
    fi
    if ! diff <(tree_listing "$dos_root") <(tree_listing "$linux_root") >"$work/$name.diff"; then
        problems+=("the trees differ: $(tr '\n' ' ' <"$work/$name.diff")")
    fi
    # Both builds doing nothing would agree as well: make sure each case did
    # what it is there for.
    case $kind in
    pack | console | path) grep -q '^removed ' "$work/$name.stdout" || problems+=("nothing was packed") ;;
    nopack) ! grep -q '^removed ' "$work/$name.stdout" || problems+=("records were dropped") ;;
    esac
    if [ "$kind" = readonly ]; then
        # Refused as DOS refuses it: the file as it was, still read-only.
        [ "$linux_status" = 1 ] || problems+=("Linux status $linux_status, not 1")
        for side in "DOS:$dos_root" "Linux:$linux_root"; do
            fido=${side#*:}/D/FIDO.CFG
            cmp -s "$fido" "$work/$name.fido" || problems+=("${side%%:*}: the Fido file changed")
            [ "$(stat -c %a "$fido" 2>/dev/null)" = 444 ] ||
                problems+=("${side%%:*}: the Fido file is no longer read-only")
        done
    fi
    if [ "$kind" = fatal ]; then
        [ "$linux_status" = 99 ] || problems+=("Linux status $linux_status, not 99")
        endkst=$(find "$dos_root/KST" -maxdepth 1 -iname ENDKST | head -n 1)
        if [ -z "$endkst" ]; then
            problems+=("no ENDKST")
        else
            message=$(sed -n 2p "$endkst" | tr -d '\r')
            [ "$(sed -n 1p "$e/SCREEN.TXT")" = "$message" ] || problems+=("screen row 0 is not \"$message\"")
            [ "$(sed -n 2p "$e/SCREEN.TXT")" = "Exiting to DOS!" ] || problems+=("screen row 1 is not \"Exiting to DOS!\"")
            # Both lines bright white on black (attribute 0Fh).
            expected=$(printf '0F%.0s' $(seq ${#message}))
            [ "$(sed -n 1p "$e/ATTRS.TXT" | cut -c1-$((2 * ${#message})))" = "$expected" ] &&
                [ "$(sed -n 2p "$e/ATTRS.TXT" | cut -c1-30)" = "$(printf '0F%.0s' $(seq 15))" ] ||
                problems+=("the message is not bright white: $(sed -n 1p "$e/ATTRS.TXT" | cut -c1-20)")
        fi
    fi
    if [ -e "$work/$name.dosdry" ] && [ "$kind" != console ] && ! cmp -s "$work/$name.dosdry" "$e/OUT.TXT"; then
        problems+=("the dry run's standard output is not the real run's")
    fi
    if [ ${#problems[@]} -eq 0 ]; then
        passed=$((passed + 1))
    else
        fail "$name" "$(printf '%s; ' "${problems[@]}")"
    fi
done <"$work/dos/cases.txt"

# --- the command line: help, version and a bad argument touch nothing ---
if $has_dry_run; then
    cli=$work/cli
    "$work/smoke_trees" "$cli" >/dev/null
    cli_root=$cli/sample
    tree_listing "$cli_root" >"$work/cli.before"
    e=$work/e-cli
    mkdir -p "$e"
    cp "$dos_build/KSTPACK.EXE" "$e/"
    {
        echo '@echo off'
        echo 'c:'
        echo 'cd \KST'
        n=0
        for argument in '/?' -h --help --version -x; do
            n=$((n + 1))
            batch_run_recording "E:\KSTPACK.EXE $argument > E:\CLI$n.TXT" "E:\CLIEL$n.TXT"
        done
    } | write_batch "$e/RUN.BAT"
    if ! DOSBOX_MOUNTS="c $cli_root" dosbox_exec "$e"; then
        fail cli "DOSBox did not finish"
    else
        n=0
        for argument in '/?' -h --help --version -x; do
            n=$((n + 1))
            set +e
            (cd "$cli_root/KST" && KSTPACK_DRIVE_C=$cli_root "$linux_program" "$argument" \
                >"$work/cli$n.stdout" 2>/dev/null)
            status=$?
            set -e
            if [ "$(recorded_status "$e/CLIEL$n.TXT")" != "$status" ] ||
                ! cmp -s "$e/CLI$n.TXT" "$work/cli$n.stdout"; then
                fail "cli $argument" "ERRORLEVEL $(recorded_status "$e/CLIEL$n.TXT"), Linux $status, or the output differs"
            else
                passed=$((passed + 1))
            fi
        done
        tree_listing "$cli_root" | cmp -s - "$work/cli.before" || fail cli "the tree changed"
    fi
fi

# --- -C and --log: the pack from C:\, the log on E:, the directory given
# back; --drive refused with status 2 ---
if $has_dry_run; then
    place_root=$work/place
    e=$work/e-place
    mkdir -p "$e"
    "$work/smoke_trees" "$work/place-trees" >/dev/null
    cp -r "$work/place-trees/sample" "$place_root"
    cp "$dos_build/KSTPACK.EXE" "$e/"
    {
        echo '@echo off'
        echo 'c:'
        echo 'cd \'
        batch_run_recording 'E:\KSTPACK.EXE -C C:\KST -v --log E:\KST.LOG > E:\PLACE.TXT' 'E:\PLACEEL.TXT'
        echo 'cd > E:\CD.TXT'
        batch_run_recording 'E:\KSTPACK.EXE --drive C=/srv > E:\DRIVE.TXT' 'E:\DRIVEEL.TXT'
    } | write_batch "$e/RUN.BAT"
    if ! DOSBOX_MOUNTS="c $place_root" dosbox_exec "$e"; then
        fail place "DOSBox did not finish"
    else
        problems=()
        [ "$(recorded_status "$e/PLACEEL.TXT")" = 0 ] ||
            problems+=("-C ERRORLEVEL $(recorded_status "$e/PLACEEL.TXT")")
        grep -q $' status 0, [0-9]* kept, [0-9]* removed, C:\\\\KST\\\\FIDO.CFG\r$' "$e/KST.LOG" ||
            problems+=("the log holds: $(cat "$e/KST.LOG")")
        # The run makes the log: every line reaches it, not only the first.
        grep -q $' dropped -1 STRAY: ' "$e/KST.LOG" ||
            problems+=("the log the run made lacks the dropped lines: $(cat "$e/KST.LOG")")
        [ "$(tr -d '\r' <"$e/CD.TXT")" = 'C:\' ] || problems+=("the directory after the run: $(cat "$e/CD.TXT")")
        [ "$(recorded_status "$e/DRIVEEL.TXT")" = 2 ] ||
            problems+=("--drive ERRORLEVEL $(recorded_status "$e/DRIVEEL.TXT")")
        ls "$place_root" | grep -qi '^tmp.cfg$' && problems+=("tmp.cfg left in C:\\")
        if [ ${#problems[@]} -eq 0 ]; then
            passed=$((passed + 1))
        else
            fail place "$(printf '%s; ' "${problems[@]}")"
        fi
    fi
fi

echo "dos-smoke: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
