#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real-DOS suite: KSTPACK.EXE on MS-DOS 4.00 with SHARE, booted headless
# in QEMU (TCG), against the Linux program on the same trees. Every result
# must be byte-identical to the Linux build's: standard output, the exit
# status, standard error (the machine's console) and every file the run
# leaves. The cases, each one table below:
#
# - the differential trees of the DOSBox suite (tests/dos/smoke_trees.cpp),
#   one boot each, since each is drive C: (and D:) of its own; the variants
#   of a display adapter or of taken conventional memory are DOSBox's and
#   are left to that suite. One tree, pathform, meets a path that MS-DOS
#   4.00 reads otherwise than the Linux layer; DOS's own outcome is pinned
#   there (below);
# - missing and damaged host files (ROWS), one boot each;
# - a node (NODE.EXE) that holds the Fido file, a conference file or a
#   stale tmp.cfg open in a compatibility or sharing mode while it runs the
#   packer (NODES), from C:\KST or from a directory of a second disk D:
#   (where the pack goes through tmp.cfg and copies it across), one
#   boot per file with SHARE and one without (A:\NOSHARE): with SHARE
#   against the Linux program while hold_file holds the file in the same
#   mode, without against the Linux program alone. The packer meets DOS's
#   own critical-error prompt, which serial_console answers with "F" as a
#   sysop would; with /B it must answer itself and no prompt may appear;
# - the error probe (ERRPROBE.EXE), with SHARE and without, against the
#   Linux layer's answers (error_probe) and, where SHARE raises a critical
#   error or is not loaded, against the answers pinned in PROBE_PINNED.
# - the causes (CAUSE_ROWS and the boots after them): a log named as a
#   device, a log another program holds, a full drive C:, a write-protected
#   current drive, each with the line it must give, on MS-DOS 4.00 with
#   SHARE and without and on FreeDOS (KST_FREEDOS_KERNEL, beside the MS-DOS
#   image by default).
# - the paths (PATH_ROWS): the Fido path written with a doubled separator,
#   a trailing dot, a dot and no extension, a wildcard, as a network path,
#   and a host at a drive's root given to -C, on both kernels, against the
#   Linux program; the error probe holds the same forms call by call.
# - DOS devices named as the Fido file or the conference files
#   (DEVICE_ROWS), two nights each, on MS-DOS 4.00 with SHARE and without
#   and on FreeDOS.
#
# DOS's critical errors are a difference by nature: where SHARE turns a
# conflict into a critical error (a delete of a file another program holds
# open, say), the call fails with 83 after Fail, "general failure (critical
# error)", where the Linux layer answers 32, "sharing violation"; the
# comparison of standard error allows that one substitution. The guest runs on instruction-counted
# time and the Linux references with KSTPACK_TICKS=step, so that retries
# and the fatal exit's pause cost no wall time on either side.
#
# Needs: qemu-system-i386, mtools, mkfs.fat (dosfstools), and the build
# tools; without QEMU, mtools or the kernel image it says so and exits 77
# (CTest's skip). KST_LINUX_BUILD and KST_DOS_BUILD name the build
# directories (build, build-dos), KST_DOS_OPTIONS adds options to the DOS
# build's configuration, KST_DOS_KERNEL the gzipped boot floppy
# (../shared/dos-kernel/msdos4.img.gz), KST_REALDOS_JOBS the boots at once
# (4); KST_REALDOS_KEEP=1 keeps the work directory. Each boot is bounded by
# REALDOS_TIMEOUT seconds (60).
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
PATH=$PATH:/usr/sbin:/sbin # mkfs.fat

skip() {
    echo "run-realdos: $1: the real-DOS suite is skipped"
    exit 77
}
for tool in qemu-system-i386 mcopy mmd mattrib mtype mdel mkfs.fat; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
done
kernel=${KST_DOS_KERNEL:-$root/../shared/dos-kernel/msdos4.img.gz}
[ -r "$kernel" ] || skip "no DOS kernel image at $kernel"
# The second kernel, FreeDOS (no SHARE), for every case that needs none; a
# boot directory holding FREEDOS boots it.
freedos=${KST_FREEDOS_KERNEL:-$(dirname "$kernel")/freedos.img.gz}
[ -r "$freedos" ] || skip "no FreeDOS image at $freedos"
for tool in cmake g++ objcopy gunzip timeout md5sum; do
    command -v "$tool" >/dev/null || { echo "run-realdos: $tool is not installed" >&2; exit 2; }
done

started=$(date +%s.%N)
linux_build=${KST_LINUX_BUILD:-build}
dos_build=${KST_DOS_BUILD:-build-dos}
jobs=${KST_REALDOS_JOBS:-4}
[ -e "$linux_build/CMakeCache.txt" ] || cmake -S . -B "$linux_build" >/dev/null
cmake --build "$linux_build" -j"$jobs" --target kstpack_test hold_file error_probe >/dev/null
# shellcheck disable=SC2086
cmake -S . -B "$dos_build" -DKSTPACK_PLATFORM=dos ${KST_DOS_OPTIONS:-} >/dev/null
cmake --build "$dos_build" -j"$jobs" --target kstpack node error_probe eat_memory >/dev/null
linux_program=$(cd "$linux_build" && pwd)/kstpack_test # with KSTPACK_TICKS
hold_file=$(cd "$linux_build" && pwd)/hold_file
linux_probe=$(cd "$linux_build" && pwd)/error_probe
built=$(date +%s.%N)

work=$(mktemp -d "${TMPDIR:-/tmp}/kst-realdos.XXXXXX")
[ -n "${KST_REALDOS_KEEP:-}" ] || trap 'rm -rf "$work"' EXIT
g++ -std=c++20 -O1 -I tools tests/dos/smoke_trees.cpp tools/sample_tree.cpp -o "$work/smoke_trees"
g++ -std=c++20 -O1 tests/dos/serial_console.cpp -o "$work/serial_console"
"$work/smoke_trees" "$work/trees" >/dev/null

passed=0
failed=0
fail() {
    echo "FAIL $1: $2"
    failed=$((failed + 1))
}
check() { # name, then problems (none: passed)
    local name=$1
    shift
    if [ $# -eq 0 ]; then
        passed=$((passed + 1))
    else
        fail "$name" "$(printf '%s; ' "$@")"
    fi
}

# --- disks, boots and what they leave ---

# A hard disk of 20 MB as DOS 4.00 takes it: an MBR with one FAT16
# partition (type 04h) from sector 63, CHS 40/16/63 as QEMU is told, one
# reserved sector (DOS 4.00 reads the FAT right after the boot sector). The
# files of DIR are copied onto it.
CYLINDERS=40
disk_with() {
    local image=$1 dir=$2 total=$((CYLINDERS * 16 * 63)) part
    part=$((total - 63))
    rm -f "$image"
    truncate -s $((total * 512)) "$image"
    local last=$((CYLINDERS - 1))
    {
        printf '\x00\x01\x01\x00\x04\x0f'
        printf "\\x$(printf %02x $((63 | (last >> 8) << 6)))\\x$(printf %02x $((last & 255)))"
        printf "\\x$(printf %02x $((63)))\\x00\\x00\\x00"
        printf "\\x$(printf %02x $((part & 255)))\\x$(printf %02x $(((part >> 8) & 255)))"
        printf "\\x$(printf %02x $(((part >> 16) & 255)))\\x00"
    } | dd of="$image" bs=1 seek=446 conv=notrunc status=none
    printf '\x55\xaa' | dd of="$image" bs=1 seek=510 conv=notrunc status=none
    mkfs.fat -F 16 -R 1 -a --offset 63 -h 63 -g 16/63 "$image" $((part / 2)) >/dev/null
    if [ -n "$(ls -A "$dir")" ]; then
        (cd "$dir" && mcopy -s -i "$image@@32256" ./* ::)
    fi
}

# The files of a disk, into DIR.
disk_files() {
    rm -rf "$2"
    mkdir -p "$2"
    mcopy -s -n -i "$1@@32256" '::*' "$2/" 2>/dev/null || true
}

# boot DIR: DIR holds RUN.BAT (already with DOS line ends), c.img, maybe
# d.img, NOSHARE, FREEDOS (boot the second kernel) and b.img (a floppy in
# drive B:, write-protected). The boot floppy gets the programs, RUN.BAT and NOSHARE;
# DIR/serial.txt receives the console. Writes DIR/boot.status (1 when QEXIT
# was reached), the floppy's files into DIR/floppy and the hard disks' into
# DIR/after (D: as DIR/after/D).
boot() {
    local dir=$1 drives=()
    local image=$kernel
    [ ! -e "$dir/FREEDOS" ] || image=$freedos
    gunzip -c "$image" >"$dir/a.img"
    # -o: the FreeDOS floppy comes with a RUN.BAT of its own.
    mcopy -o -i "$dir/a.img" "$dir/RUN.BAT" "$dos_build/KSTPACK.EXE" "$dos_build/NODE.EXE" \
        "$dos_build/ERRPROBE.EXE" ::
    [ ! -e "$dir/NOSHARE" ] || mcopy -i "$dir/a.img" "$dir/NOSHARE" ::
    local n=0
    for disk in c d; do
        [ -e "$dir/$disk.img" ] || continue
        drives+=(-drive "file=$dir/$disk.img,format=raw,if=none,id=hd$n"
            -device "ide-hd,drive=hd$n,cyls=$CYLINDERS,heads=16,secs=63")
        n=$((n + 1))
    done
    # The guest's clock runs on its instructions (icount), so that the
    # program's pauses and retries cost no wall time; sleep=off lets idle
    # time pass at once.
    [ ! -e "$dir/b.img" ] || drives+=(-drive "file=$dir/b.img,format=raw,if=floppy,index=1,readonly=on")
    local status=0
    "$work/serial_console" "$dir/serial.txt" "${REALDOS_TIMEOUT:-60}" \
        qemu-system-i386 -icount shift=10,sleep=off -display none -monitor none -serial stdio \
        -drive "file=$dir/a.img,format=raw,if=floppy" -boot a \
        -device isa-debug-exit,iobase=0xf4,iosize=0x04 "${drives[@]}" >/dev/null 2>&1 || status=$?
    echo "$status" >"$dir/boot.status"
    # Read back here, in the background job, what the checks look at.
    mkdir -p "$dir/floppy"
    mcopy -s -n -i "$dir/a.img" '::*' "$dir/floppy/" 2>/dev/null || true
    disk_files "$dir/c.img" "$dir/after"
    [ ! -e "$dir/d.img" ] || disk_files "$dir/d.img" "$dir/after/D"
}

booted() { # DIR: true when the machine got to QEXIT
    [ "$(cat "$1/boot.status" 2>/dev/null)" = 1 ]
}

# What the console showed of the case marked "==NAME" in a boot, without
# CRs, without the lines of DOS's critical-error prompt (counted into
# DIR/NAME.prompts).
console_of() {
    local dir=$1 name=$2
    tr -d '\r' <"$dir/serial.txt" | awk -v mark="==$name" '
        $0 == mark { on = 1; next }
        /^==/ { on = 0 }
        on' >"$dir/$name.console"
    grep -c -e 'Abort, Retry, Fail?' -e '(F)ail?' "$dir/$name.console" >"$dir/$name.prompts" || true
    grep -v -e 'Abort, Retry, Fail?' -e '(F)ail?' -e '^Sharing violation .* drive' -e '^$' \
        "$dir/$name.console" || true
}

# A file of the boot floppy, or "" when it is not there.
floppy_file() { # DIR NAME: as DOS names it, in upper case
    cat "$1/floppy/${2^^}" 2>/dev/null || true
}

write_batch() {
    sed 's/$/\r/' >"$1"
}

# The files under a tree, names upper-cased as DOS shows them, with a
# checksum of each. A directory that is not there lists nothing (mtools
# bring back no empty directory).
tree_listing() {
    [ ! -d "$1" ] || (cd "$1" && find . -type f -print0 | sort -z | xargs -0 -r md5sum |
        awk '{ print toupper($2), $1 }' | sort)
}

# The Linux program in DIR (a DOS tree's drive root is ROOT), with stdout,
# stderr and status into OUT.stdout, OUT.stderr and OUT.status.
linux_run() {
    local root_dir=$1 dir=$2 out=$3 path=$4
    shift 4
    local status=0
    (cd "$dir" && PATH=$path KSTPACK_DRIVE_C=$root_dir KSTPACK_DRIVE_D=$root_dir/D KSTPACK_TICKS=step \
        timeout 60 "$linux_program" "$@" >"$out.stdout" 2>"$out.stderr") || status=$?
    echo "$status" >"$out.status"
}

# Standard error as the DOS console shows it: where SHARE raises a critical
# error (every call that meets another program's open but a sharing-mode
# open), the line names the critical error DOS raised, general failure (0Ch),
# instead of "sharing violation", with /B (whose handler answers Fail) and
# without (the watch before DOS's prompt keeps the code). A read-only file's
# line tells how DOS clears the bit.
dos_view_of_stderr() {
    # The Linux program's hint for a drive nothing maps has no DOS form: DOS
    # maps no drives.
    sed -e 's/ (drive [A-Z]: is not mapped: give --drive [^)]*)//' \
        -e '/^kstpack: cannot open /!s/: sharing violation; run again later$/: general failure (critical error); run again later/' \
        -E -e 's/^(kstpack: cannot .* )([A-Za-z]:[^ ]*): access denied \(read-only: chmod u\+w makes it writable\)/\1\2: access denied (read-only: ATTRIB -R \2 makes it writable)/'
}

# The background work, at most $jobs at once; wait_all waits for each.
pids=()
spawn() {
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
        wait -n || true
    done
    "$@" &
    pids+=($!)
}
wait_all() {
    for pid in "${pids[@]}"; do
        wait "$pid" || true
    done
}

# --- missing and damaged host files: the sample with one change each ---
# Each has a boot of its own, as the trees do: a missing conference file may
# come back empty, and DOS's COPY leaves empty files behind, so these runs
# cannot share a boot that saves each run's tree and restores the sample.
ROWS="nodat oldver nocnames noadd shortadd shorthdr nofido"
row_change() { # ROW TREE: the change, on the tree's drive C:
    local kst=$2/KST
    case $1 in
    nodat) rm "$kst/KESTRAN.DAT" ;;
    oldver) sed -i '1s/15\.0/14.0/' "$kst/KESTRAN.DAT" ;;
    nocnames) rm "$kst/CNAMES.@@@" ;;
    noadd) rm "$kst/CNAMES.ADD" ;;
    shortadd) truncate -s 256 "$kst/CNAMES.ADD" ;; # one record of several
    shorthdr) truncate -s 10 "$kst/CNAMES.@@@" ;;  # inside its header
    nofido) rm "$kst/FIDO.CFG" ;;
    esac
}
for row in $ROWS; do
    cp -a "$work/trees/sample" "$work/trees/row-$row"
    row_change "$row" "$work/trees/row-$row"
    echo "row-$row row svga_s3 all" >>"$work/trees/cases.txt"
done

# --- the differential trees and the rows: one boot each ---

tree_cases=()
while read -r name kind machine memory; do
    [ "$machine" = svga_s3 ] && [ "$memory" = all ] || continue
    tree_cases+=("$name:$kind")
    src=$work/trees/$name
    dir=$work/tree-$name
    mkdir -p "$dir/c" "$dir/linux"
    cp -a "$src/." "$dir/linux/"
    (cd "$src" && find . -mindepth 1 -maxdepth 1 ! -name D -exec cp -a {} "$dir/c/" \;)
    disk_with "$dir/c.img" "$dir/c"
    if [ -d "$src/D" ]; then
        disk_with "$dir/d.img" "$src/D"
        [ "$kind" != readonly ] || mattrib -i "$dir/d.img@@32256" +r ::FIDO.CFG
    fi
    directory='\KST' dos_path='A:\'
    [ "$kind" != path ] || directory='\' dos_path='C:\KST'
    redirect='> A:\RUN.OUT'
    [ "$kind" != console ] || redirect=
    {
        echo "SET PATH=$dos_path"
        echo 'C:'
        echo "CD $directory"
        echo 'ECHO ==run'
        echo "A:\\NODE.EXE A:\\RUN.ST - 0 /P A:\\KSTPACK.EXE $redirect"
        echo 'ECHO ==end'
    } | write_batch "$dir/RUN.BAT"
done <"$work/trees/cases.txt"

# --- nodes: two boots, the tree restored between the cases ---

# The names a run may leave in C:\KST, removed before the tree is restored.
LEAVES="KESTRAN.DAT CNAMES.@@@ CNAMES.ADD FIDO.CFG TMP.CFG FIDO.\$CG ENDKST"
# Batch lines that save C:\KST into C:\SAVED\<tag> and restore it. No file
# of these runs is empty, which COPY would leave behind.
save_and_restore() {
    echo "MD C:\\SAVED\\$1"
    echo "COPY C:\\KST\\*.* C:\\SAVED\\$1 > NUL"
    echo "FOR %%F IN ($LEAVES) DO IF EXIST C:\\KST\\%%F DEL C:\\KST\\%%F"
    echo 'COPY C:\ORIG\*.* C:\KST > NUL'
}
# A drive C: with the sample host and its copy in C:\ORIG.
sample_disk() {
    local dir=$1
    mkdir -p "$dir/c/ORIG" "$dir/c/SAVED"
    cp -a "$work/trees/sample/KST" "$dir/c/"
    [ "${2:-}" != TMP.CFG ] || printf 'STALE' >"$dir/c/KST/TMP.CFG"
    cp "$dir/c/KST"/* "$dir/c/ORIG/"
    disk_with "$dir/c.img" "$dir/c"
}

# The packer run while another program holds a file, one boot for each
# file (their retries and fatal pauses run in the guest's time, so the
# three boots side by side take a third of the wall time):
# file | mode (hex: sharing bits 4-6, access bits 0-2) | packer's options |
# where it runs: C:\KST, or with D a directory of its own on drive D:
# (KESTRAN.DAT found through PATH), where the held TMP.CFG then lies.
NODES=""
for file in FIDO.CFG CNAMES.@@@ CNAMES.ADD; do
    for mode in 00 10 20 30 40; do
        NODES+="$file|$mode||"$'\n'
    done
done
# Writing nodes of the Fido file, whose own deny-write open then meets the
# packer's; and two that hold it while it is deleted, the critical error
# answered by the packer itself.
NODES+="FIDO.CFG|22||"$'\n'"FIDO.CFG|42||"$'\n'"FIDO.CFG|20|/B|"$'\n'"FIDO.CFG|40|/B|"$'\n'
# A tmp.cfg left by a failed pack that a node holds: with the Fido file on
# the current drive the pack writes beside it and never opens tmp.cfg, so
# no critical error may come up, and the stale file stays as it was.
NODES+="TMP.CFG|40||"$'\n'"TMP.CFG|40|/B|"$'\n'
# From drive D: the pack writes tmp.cfg there and copies it beside the Fido
# file on C:: a clean pack ("-" holds nothing), a held stale tmp.cfg whose
# create meets the node (a critical error under SHARE, retried), and a held
# Fido file whose delete after the copy meets it.
NODES+="-|0||D"$'\n'"TMP.CFG|40||D"$'\n'"TMP.CFG|40|/B|D"$'\n'
NODES+="FIDO.CFG|40||D"$'\n'"FIDO.CFG|40|/B|D"
node_group() { # FILE WHERE: the boot of a row
    [ "${2:-}" != D ] || { echo 4; return; }
    case $1 in
    FIDO.CFG) echo 1 ;;
    CNAMES.@@@) echo 2 ;;
    CNAMES.ADD) echo 3 ;;
    *) echo 4 ;;
    esac
}

for share in share noshare; do
    for group in 1 2 3 4; do
        dir=$work/nodes-$share-$group
        mkdir -p "$dir"
        extra=
        [ "$group" != 4 ] || extra=TMP.CFG
        sample_disk "$dir" $extra
        [ "$share" = share ] || : >"$dir/NOSHARE"
        # Drive D: holds a directory D:\N<n> for each of the group's rows
        # from D:, where its pack runs and nothing else does.
        n=0
        while IFS='|' read -r file mode options where; do
            n=$((n + 1))
            [ "$where" = D ] || continue
            [ "$(node_group "$file" "$where")" = "$group" ] || continue
            mkdir -p "$dir/d/N$n"
            [ "$file" != TMP.CFG ] || printf 'STALE' >"$dir/d/N$n/TMP.CFG"
        done <<<"$NODES"
        [ ! -d "$dir/d" ] || disk_with "$dir/d.img" "$dir/d"
        {
            [ "$group" != 4 ] || echo 'SET PATH=C:\KST'
            echo 'C:'
            echo 'CD \KST'
            n=0
            while IFS='|' read -r file mode options where; do
                n=$((n + 1))
                [ "$(node_group "$file" "$where")" = "$group" ] || continue
                held=C:\\KST\\$file
                echo "ECHO ==N$n"
                if [ "$where" = D ]; then
                    [ "$file" != TMP.CFG ] || held=D:\\N$n\\$file
                    [ "$file" != - ] || held=-
                    echo 'D:'
                    echo "CD \\N$n"
                fi
                echo "A:\\NODE.EXE A:\\N$n.ST $held $mode /P A:\\KSTPACK.EXE $options > A:\\N$n.OUT"
                [ "$where" != D ] || echo 'C:'
                echo 'ECHO ==end'
                save_and_restore "N$n"
            done <<<"$NODES"
            if [ "$group" = 1 ]; then
                echo 'MD C:\PROBE'
                echo 'CD \PROBE'
                echo 'A:\ERRPROBE.EXE > A:\PROBE.TXT'
            fi
        } | write_batch "$dir/RUN.BAT"
    done
done

# --- the Linux references ---

linux_tree_case() {
    local name=$1 kind=$2 dir=$work/tree-$1 directory=KST path=$PATH
    [ "$kind" != path ] || directory= path=$dir/linux/KST:$PATH
    linux_run "$dir/linux" "$dir/linux/$directory" "$dir/linux-result" "$path"
}
# The Linux program while hold_file holds FILE in MODE, as the node does;
# from D, in the directory D:\WORK of the tree's drive D:, KESTRAN.DAT found
# through PATH as on DOS. The rows from D: share their boot's drive C: with
# those of a held C:\KST\TMP.CFG, so they find a stale one there too, which
# is not theirs and must stay.
linux_node() {
    local n=$1 file=$2 mode=$3 options=$4 where=$5 tree=$work/linux-nodes/$1
    local run_dir=$tree/KST path=$PATH held=C:\\KST\\$file
    mkdir -p "$tree"
    cp -a "$work/trees/sample/." "$tree/"
    if [ "$where" = D ]; then
        run_dir=$tree/D/WORK path=$tree/KST:$PATH
        mkdir -p "$run_dir"
        [ "$file" != TMP.CFG ] || held=D:\\WORK\\$file
        printf 'STALE' >"$tree/KST/TMP.CFG"
    fi
    [ "$file" != TMP.CFG ] || printf 'STALE' >"$run_dir/TMP.CFG"
    local holder=
    if [ "$file" != - ]; then
        mkfifo "$tree.hold"
        (cd "$run_dir" && KSTPACK_DRIVE_C=$tree KSTPACK_DRIVE_D=$tree/D "$hold_file" "$held" "0x$mode" \
            <"$tree.hold" >"$tree.held") &
        holder=$!
        exec {release}>"$tree.hold"
        for _ in $(seq 100); do
            [ -s "$tree.held" ] && break
            sleep 0.05
        done
    fi
    # shellcheck disable=SC2086
    linux_run "$tree" "$run_dir" "$tree.result" "$path" $options
    [ -z "$holder" ] || {
        exec {release}>&-
        wait "$holder" || true
    }
}
# The Linux program alone, as DOS runs without SHARE: from C:\KST, and from
# D:\WORK (WHERE D).
linux_plain() {
    local where=${1:-} tree=$work/linux-plain${1:+-d} run_dir path=$PATH
    mkdir -p "$tree"
    cp -a "$work/trees/sample/." "$tree/"
    run_dir=$tree/KST
    if [ "$where" = D ]; then
        run_dir=$tree/D/WORK path=$tree/KST:$PATH
        printf 'STALE' >"$tree/KST/TMP.CFG" # as for the rows from D: above
    fi
    mkdir -p "$run_dir"
    linux_run "$tree" "$run_dir" "$tree.result" "$path"
}
linux_probe_run() {
    mkdir -p "$work/linux-probe"
    (cd "$work/linux-probe" && KSTPACK_DRIVE_C=$work/linux-probe "$linux_probe" \
        >"$work/linux-probe.txt")
}

# --- FreeDOS: every case that needs no SHARE, on the second kernel ---
#
# The differential trees, the rows and the boots of the nodes without SHARE
# (where nothing conflicts), each on the FreeDOS image against the same
# Linux reference as on MS-DOS; the error probe against the Linux layer.
# Copied before their MS-DOS boots change the disks.
freedos_copy() { # FROM TO
    mkdir -p "$2"
    cp "$1/RUN.BAT" "$2/"
    for disk in c d; do
        [ ! -e "$1/$disk.img" ] || cp --sparse=always "$1/$disk.img" "$2/"
    done
    : >"$2/FREEDOS"
    spawn boot "$2"
}
for entry in "${tree_cases[@]}"; do
    freedos_copy "$work/tree-${entry%%:*}" "$work/fd-tree-${entry%%:*}"
done
for group in 1 2 3 4; do
    freedos_copy "$work/nodes-noshare-$group" "$work/fd-nodes-$group"
done

# --- paths as the kernel reads them: one boot per form, both kernels ---
#
# The Fido path of line 246 written in a form DOS reads its own way, and a
# host at a drive's root given to -C: each the sample on C:, run from
# C:\KST, against the Linux program on the same tree.
# form | line 246 | packer's options | directory the run starts in
PATH_ROWS="doubled|C:\\KST\\\\FIDO.CFG||\\KST
trailingdot|C:\\KST\\FIDO.CFG.||\\KST
nodotext|C:\\KST\\FIDO.||\\KST
wildcard|C:\\KST\\FIDO.C?G||\\KST
network|\\\\SERVER\\SHARE\\FIDO.CFG||\\KST
rootdir|C:\\KST\\FIDO.CFG|-C C:\\|\\KST"
path_linux() { # DIR OPTIONS
    # shellcheck disable=SC2086
    linux_run "$1/linux" "$1/linux/KST" "$1/linux-result" "$1/linux/KST:$PATH" $2
}
while IFS='|' read -r form line options start; do
    for k in msdos freedos; do
        dir=$work/path-$form-$k
        mkdir -p "$dir/c"
        cp -a "$work/trees/sample/." "$dir/c/"
        printf '%s\r\n' "$line" >"$dir/line246"
        sed -i "246{r $dir/line246
d}" "$dir/c/KST/KESTRAN.DAT"
        rm "$dir/line246"
        [ "$form" != nodotext ] || mv "$dir/c/KST/FIDO.CFG" "$dir/c/KST/FIDO"
        [ "$k" = msdos ] || : >"$dir/FREEDOS"
        [ "$k" = freedos ] || cp -a "$dir/c" "$dir/linux"
        disk_with "$dir/c.img" "$dir/c"
        {
            echo 'SET PATH=C:\KST'
            echo 'C:'
            echo "CD $start"
            echo 'ECHO ==run'
            echo "A:\\NODE.EXE A:\\RUN.ST - 0 A:\\KSTPACK.EXE $options > A:\\RUN.OUT"
            echo 'ECHO ==end'
        } | write_batch "$dir/RUN.BAT"
        spawn boot "$dir"
    done
    spawn path_linux "$work/path-$form-msdos" "$options"
done <<<"$PATH_ROWS"

# --- causes: each failure named by its cause, on both kernels ---
#
# One boot per kernel (MS-DOS 4.00 with SHARE and without, FreeDOS) of the
# sample host, the tree restored between the rows: a log named as a
# device (NUL, C:\KST\CON), and a log another program holds reading and
# denying writers (SHARE shuts the run's lines out; without it nothing
# conflicts and the line is written). Then a boot each with a full drive C:
# (the copy cannot be written: "disk full", nothing left) and with a
# write-protected floppy in B: as the current drive, with /B and without
# (the create of tmp.cfg there: MS-DOS raises a critical error, asked once
# without /B, FreeDOS answers "write protected").
CAUSE_KERNELS="msdos-share msdos-noshare freedos"
CAUSE_ROWS="C1|--log NUL|-|kstpack: cannot write the log NUL: a device, not a file
C2|--log C:\\KST\\CON|-|kstpack: cannot write the log C:\\KST\\CON: a device, not a file
C3|--log C:\\KST\\KST.LOG|C:\\KST\\KST.LOG 20|held"
cause_kernel_marks() { # DIR KERNEL
    case $2 in
    msdos-noshare) : >"$1/NOSHARE" ;;
    freedos) : >"$1/FREEDOS" ;;
    esac
}
for k in $CAUSE_KERNELS; do
    dir=$work/causes-$k
    mkdir -p "$dir/c/ORIG" "$dir/c/SAVED"
    cp -a "$work/trees/sample/KST" "$dir/c/"
    printf 'an earlier line\r\n' >"$dir/c/KST/KST.LOG"
    cp "$dir/c/KST"/* "$dir/c/ORIG/"
    disk_with "$dir/c.img" "$dir/c"
    cause_kernel_marks "$dir" "$k"
    {
        echo 'C:'
        echo 'CD \KST'
        while IFS='|' read -r tag options held _; do
            echo "ECHO ==$tag"
            [ "$held" != - ] || held='- 0'
            echo "A:\\NODE.EXE A:\\$tag.ST $held A:\\KSTPACK.EXE $options > A:\\$tag.OUT"
            echo 'ECHO ==end'
            echo "MD C:\\SAVED\\$tag"
            echo "COPY C:\\KST\\*.* C:\\SAVED\\$tag > NUL"
            echo 'COPY C:\ORIG\*.* C:\KST > NUL'
        done <<<"$CAUSE_ROWS"
    } | write_batch "$dir/RUN.BAT"
    spawn boot "$dir"
done
for k in msdos-share freedos; do
    # A drive C: without a free byte: the sample, and a file over the rest.
    dir=$work/causes-full-$k
    mkdir -p "$dir/c"
    cp -a "$work/trees/sample/KST" "$dir/c/"
    disk_with "$dir/c.img" "$dir/c"
    free=$(mdir -i "$dir/c.img@@32256" :: | sed -n 's/ bytes free//p' | tr -d ' ,')
    head -c "$free" /dev/zero >"$dir/FILL"
    mcopy -i "$dir/c.img@@32256" "$dir/FILL" ::FILL
    rm "$dir/FILL"
    cause_kernel_marks "$dir" "$k"
    printf 'C:\nCD \\KST\nECHO ==F1\nA:\\NODE.EXE A:\\F1.ST - 0 A:\\KSTPACK.EXE > A:\\F1.OUT\nECHO ==end\n' |
        write_batch "$dir/RUN.BAT"
    spawn boot "$dir"
    # The current drive a write-protected floppy; KESTRAN.DAT found through PATH.
    dir=$work/causes-wp-$k
    mkdir -p "$dir/c"
    cp -a "$work/trees/sample/KST" "$dir/c/"
    disk_with "$dir/c.img" "$dir/c"
    mkfs.fat -C "$dir/b.img" 1440 >/dev/null
    cause_kernel_marks "$dir" "$k"
    {
        echo 'SET PATH=C:\KST'
        echo 'B:'
        echo 'ECHO ==W1'
        echo 'A:\NODE.EXE A:\W1.ST - 0 /P A:\KSTPACK.EXE /B > A:\W1.OUT'
        echo 'ECHO ==end'
        # FreeCOM's prompt reads the keyboard, not the console on COM1:
        # nothing here could answer it.
        if [ "$k" != freedos ]; then
            echo 'ECHO ==W2'
            echo 'A:\NODE.EXE A:\W2.ST - 0 /P A:\KSTPACK.EXE > A:\W2.OUT'
            echo 'ECHO ==end'
        fi
        echo 'C:'
    } | write_batch "$dir/RUN.BAT"
    spawn boot "$dir"
done

# --- a read-only packed copy beside a missing Fido file ---
# (a crash between the delete and the rename on a host whose files carry
# the read-only bit). MS-DOS 4.00 renames a read-only file, so the copy is
# put in place and the pack then refuses the read-only Fido file; the
# Linux program must do the same. Two nights in one boot, with SHARE and
# without, with /B and without.
ROCOPY_CASES="share: share:/B noshare: noshare:/B"
rocopy_linux() { # DIR OPTIONS
    local dir=$1 options=$2
    # shellcheck disable=SC2086
    linux_run "$dir/linux" "$dir/linux/KST" "$dir/linux-night1" "$PATH" $options
    # shellcheck disable=SC2086
    linux_run "$dir/linux" "$dir/linux/KST" "$dir/linux-night2" "$PATH" $options
}
for entry in $ROCOPY_CASES; do
    share=${entry%%:*} options=${entry#*:}
    dir=$work/rocopy-$share${options:+-b}
    mkdir -p "$dir/c" "$dir/linux"
    cp -a "$work/trees/sample/." "$dir/c/"
    mv "$dir/c/KST/FIDO.CFG" "$dir/c/KST/FIDO.\$CG"
    cp -a "$dir/c/." "$dir/linux/"
    chmod 444 "$dir/linux/KST/FIDO.\$CG"
    disk_with "$dir/c.img" "$dir/c"
    mattrib -i "$dir/c.img@@32256" +r '::KST/FIDO.$CG'
    [ "$share" = share ] || : >"$dir/NOSHARE"
    {
        echo 'C:'
        echo 'CD \KST'
        for night in 1 2; do
            echo "ECHO ==night$night"
            echo "A:\\NODE.EXE A:\\NIGHT$night.ST - 0 /P A:\\KSTPACK.EXE $options > A:\\NIGHT$night.OUT"
        done
        echo 'ECHO ==end'
    } | write_batch "$dir/RUN.BAT"
    spawn boot "$dir"
    spawn rocopy_linux "$dir" "$options"
done

# --- run everything: boots and Linux runs side by side, the longest first ---
for share in share noshare; do
    for group in 1 2 3 4; do spawn boot "$work/nodes-$share-$group"; done
done
for entry in "${tree_cases[@]}"; do
    spawn boot "$work/tree-${entry%%:*}"
    spawn linux_tree_case "${entry%%:*}" "${entry#*:}"
done
mkdir -p "$work/linux-nodes"
n=0
while IFS='|' read -r file mode options where; do
    n=$((n + 1))
    spawn linux_node "$n" "$file" "$mode" "$options" "$where"
done <<<"$NODES"
spawn linux_plain
spawn linux_plain D
spawn linux_probe_run
wait_all
ran=$(date +%s.%N)

# --- compare ---

# compare_run NAME DOSDIR DOSTAG DOSTREE LINUXOUT LINUXTREE: the problems of
# one run into the array problems.
compare_run() {
    local name=$1 dir=$2 tag=$3 dos_tree=$4 linux_out=$5 linux_tree=$6
    local dos_status linux_status
    console_of "$dir" "$tag" >"$dir/$tag.stderr"
    dos_status=$(floppy_file "$dir" "$tag.ST" | tr -d '\r\n')
    linux_status=$(cat "$linux_out.status")
    [ "$dos_status" = "$linux_status" ] || problems+=("status $dos_status, Linux $linux_status")
    if [ -n "${console_kind:-}" ]; then
        grep -v '^$' "$linux_out.stdout" >"$linux_out.lines" || true
        cp "$dir/$tag.stderr" "$dir/$tag.shown"
        grep -Fx -f "$linux_out.lines" "$dir/$tag.shown" >"$dir/$tag.found" || true
        cmp -s "$linux_out.lines" "$dir/$tag.found" || problems+=("the console shows: $(tr '\n' '|' <"$dir/$tag.shown")")
    else
        floppy_file "$dir" "$tag.OUT" >"$dir/$tag.stdout"
        cmp -s "$dir/$tag.stdout" "$linux_out.stdout" || problems+=("standard output differs: $(tr '\n' '|' <"$dir/$tag.stdout")")
        # A fatal exit also shows its screen on Linux's standard error.
        if [ "$linux_status" != 99 ]; then
            dos_view_of_stderr <"$linux_out.stderr" | grep -v '^$' >"$linux_out.dosview" || true
            cmp -s "$dir/$tag.stderr" "$linux_out.dosview" ||
                problems+=("standard error: $(tr '\n' '|' <"$dir/$tag.stderr") Linux: $(tr '\n' '|' <"$linux_out.stderr")")
        fi
    fi
    diff <(tree_listing "$dos_tree") <(tree_listing "$linux_tree") >"$dir/$tag.diff" ||
        problems+=("the trees differ: $(tr '\n' ' ' <"$dir/$tag.diff")")
}

for entry in "${tree_cases[@]}"; do
    name=${entry%%:*} kind=${entry#*:}
    dir=$work/tree-$name
    problems=()
    if ! booted "$dir"; then
        fail "$name" "the machine did not finish (status $(cat "$dir/boot.status"))"
        continue
    fi
    if [ "$name" = pathform ]; then
        # MS-DOS 4.00 refuses a path that climbs above the root (path not
        # found), where the Linux layer and DOSBox keep ".." at the root:
        # \KST\..\..\KST/FIDO.CFGX names no file there, and nothing is due.
        # DOS's own outcome is pinned until the two read such paths alike.
        [ "$(floppy_file "$dir" RUN.ST | tr -d '\r\n')" = 0 ] || problems+=("DOS status not 0")
        ! floppy_file "$dir" RUN.OUT | grep -q '^removed ' || problems+=("DOS packed")
        diff <(tree_listing "$dir/after") <(tree_listing "$work/trees/$name") >/dev/null ||
            problems+=("DOS changed the tree")
        echo "note tree pathform: MS-DOS 4.00 finds no Fido file above the root; the Linux program packs"
        check "tree $name (DOS's own outcome)" "${problems[@]}"
        continue
    fi
    console_kind=
    [ "$kind" != console ] || console_kind=1
    compare_run "$name" "$dir" run "$dir/after" "$dir/linux-result" "$dir/linux"
    console_kind=
    case $kind in
    pack | console | path) grep -q '^removed ' "$dir/linux-result.stdout" || problems+=("nothing was packed") ;;
    nopack) ! grep -q '^removed ' "$dir/linux-result.stdout" || problems+=("records were dropped") ;;
    fatal) [ "$(cat "$dir/linux-result.status")" = 99 ] || problems+=("Linux status not 99") ;;
    readonly)
        [ "$(cat "$dir/linux-result.status")" = 1 ] || problems+=("Linux status not 1")
        mattrib -i "$dir/d.img@@32256" ::FIDO.CFG | cut -c1-10 | grep -q R ||
            problems+=("DOS: the Fido file is no longer read-only")
        ;;
    esac
    check "tree $name" "${problems[@]}"
done


# The error probe: each row as the Linux layer answers it, but for the rows
# where MS-DOS 4.00 answers otherwise by design: SHARE raises a critical
# error (83 after Fail) for every call but a sharing-mode open that meets a
# file held deny-all, and without SHARE nothing conflicts at all.
PROBE_PINNED_share="open in compatibility mode of a file held deny-all: system 83/13/4/1, layer 83/13/4/1
create over a file held deny-all: system 83/13/4/1, layer 83/13/4/1
delete of a file held deny-all: system 83/13/4/1, layer 83/13/4/1
rename of a file held deny-all: system 83/13/4/1, layer 83/13/4/1
set attributes of a file held deny-all: system 83/13/4/1, layer 83/13/4/1"
PROBE_PINNED_noshare="open deny-none of a file held deny-all: did not fail
open in compatibility mode of a file held deny-all: did not fail
create over a file held deny-all: did not fail
delete of a file held deny-all: did not fail
rename of a file held deny-all: system 2/8/3/2, layer 2/8/3/2
set attributes of a file held deny-all: system 2/8/3/2, layer 2/8/3/2"
# FreeDOS (no SHARE) answers get extended error with class, action and
# locus 0 (the layer takes them from DOS's table, so the set volume bit's
# locus is the table's 2, not the 1 DOS gives); a delete of a directory
# fails with code 0 there (the layer's own rule refuses it with DOS's 2
# first); a wildcard in the last name is path not found for every call, and
# a directory with a trailing separator can be made current; the rest is
# as without SHARE.
PROBE_PINNED_freedos="delete of a directory: system 0/0/0/0, layer 2/8/3/2
set the volume bit: system 5/0/0/0, layer 5/3/3/2
open deny-none of a file held deny-all: did not fail
open in compatibility mode of a file held deny-all: did not fail
create over a file held deny-all: did not fail
delete of a file held deny-all: did not fail
rename of a file held deny-all: system 2/0/0/0, layer 2/8/3/2
set attributes of a file held deny-all: system 2/0/0/0, layer 2/8/3/2
open with a wildcard in the name: system 3/0/0/0, layer 3/8/3/2
create with a wildcard in the name: system 3/0/0/0, layer 3/8/3/2
delete with a wildcard in the name: system 3/0/0/0, layer 3/8/3/2
get attributes with a wildcard in the name: system 3/0/0/0, layer 3/8/3/2
change to a directory with a trailing separator: did not fail"

for share in share noshare; do
    n=0
    while IFS='|' read -r file mode options where; do
        n=$((n + 1))
        tag=N$n
        row="node $file $mode $options${where:+ from $where:} ($share)"
        dir=$work/nodes-$share-$(node_group "$file" "$where")
        if ! booted "$dir"; then
            fail "$row" "the machine did not finish (status $(cat "$dir/boot.status"))"
            continue
        fi
        problems=()
        held=$(floppy_file "$dir" "$tag.ST" | tr -d '\r\n')
        # From C: the Linux program meets no held tmp.cfg either: with or
        # without SHARE the reference is its run beside the stale file. A
        # row that holds nothing is its own reference.
        if [ "$share" = share ] || [ "$file" = - ] || { [ "$file" = TMP.CFG ] && [ "$where" != D ]; }; then
            reference=$work/linux-nodes/$n
            [ "$file" = - ] || [ "$(cat "$reference.held")" = held ] ||
                problems+=("hold_file: $(cat "$reference.held")")
        elif [ "$where" = D ]; then
            reference=$work/linux-plain-d
        else
            reference=$work/linux-plain
        fi
        case $held in
        open*) problems+=("the node could not open $file: $held") ;;
        *)
            compare_run "$tag" "$dir" "$tag" "$dir/after/SAVED/$tag" "$reference.result" "$reference/KST"
            if [ "$where" = D ]; then
                # What the pack left in its directory on D: (a tmp.cfg).
                diff <(tree_listing "$dir/after/D/$tag") <(tree_listing "$reference/D/WORK") >"$dir/$tag.d.diff" ||
                    problems+=("drive D: differs: $(tr '\n' ' ' <"$dir/$tag.d.diff")")
            fi
            ;;
        esac
        prompts=$(cat "$dir/$tag.prompts")
        if [ "$file" = TMP.CFG ] && [ "$where" != D ]; then
            ! grep -q 'critical error' "$dir/$tag.console" ||
                problems+=("a critical error, though tmp.cfg is not the pack's")
        elif [ -n "$options" ]; then
            [ "$prompts" = 0 ] || problems+=("$prompts prompts with $options")
            [ "$share" = noshare ] || grep -q 'critical error' "$dir/$tag.console" ||
                problems+=("no critical error to answer")
        elif grep -q 'critical error' "$dir/$tag.console"; then
            [ "$prompts" -ge 1 ] || problems+=("a critical error without DOS's prompt")
        fi
        check "$row" "${problems[@]}"
    done <<<"$NODES"

    dir=$work/nodes-$share-1
    booted "$dir" || continue
    floppy_file "$dir" PROBE.TXT | tr -d '\r' >"$dir/probe.txt"
    pinned_name=PROBE_PINNED_$share
    problems=()
    while IFS= read -r line; do
        what=${line%%:*}
        dos_line=$(grep -F "$what:" "$dir/probe.txt" | head -n 1 || true)
        pinned=$(grep -F "$what:" <<<"${!pinned_name}" || true)
        if [ -n "$pinned" ]; then
            [ "$dos_line" = "$pinned" ] || problems+=("$what: $dos_line, not ${pinned#*: }")
        elif [ "$share" = noshare ] && [ "$what" = "write after an attribute change of the file held" ]; then
            : # without SHARE the file is gone by then
        else
            # The kernel's own answer is the Linux layer's, and DOS fills
            # class, action and locus itself.
            system=${dos_line#*system }
            system=${system%%,*}
            linux_system=${line#*system }
            linux_system=${linux_system%%,*}
            [ "$system" = "$linux_system" ] || problems+=("$what: DOS $system, Linux $linux_system")
            [ "${dos_line#*layer }" = "$system" ] || problems+=("$what: layer ${dos_line#*layer }")
        fi
    done <"$work/linux-probe.txt"
    [ "$(wc -l <"$dir/probe.txt")" -ge 27 ] || problems+=("the probe printed $(wc -l <"$dir/probe.txt") lines")
    check "error probe ($share)" "${problems[@]}"
done

# --- the nightly batch: packaging/dos/NIGHTLY.BAT on MS-DOS 4.00 and FreeDOS ---
# The batch as shipped, but for its E: (DOSBox's mount of the program's
# directory), which is the second disk D: here, since MS-DOS 4.00 reaches
# two hard disks only. Three rows on each kernel: the program there (the
# pack's own word), not there ("Bad command or file name") and behind a
# resident program (EATMEM.EXE) that leaves too little memory to load it
# ("Program too big to fit in memory"). DOS leaves ERRORLEVEL as the last
# program set it when it cannot load one, so each row first runs a program
# that ends with status 2: a batch that trusted ERRORLEVEL would say "2 bad
# command line". One more boot on each kernel measures the free memory the
# program needs to load: EATMEM leaves 256 bytes less each time, until the
# program's own proof (its --status file) is missing.
NIGHTLY_KERNELS="msdos4:$kernel freedos:$freedos"
NIGHTLY_ROWS="present absent nomemory"
NIGHTLY_SHORT=102400 # bytes the nomemory row leaves free
NIGHTLY_MEASURE_FROM=131072

# nightly_boot DIR IMAGE: boots the gzipped floppy IMAGE with DIR/RUN.BAT
# and EATMEM.EXE on it, DIR/c.img as C: and DIR/d.img as D:; leaves
# DIR/boot.status, DIR/floppy and the disks' files in DIR/after, as boot
# does.
nightly_boot() {
    local dir=$1 image=$2 status=0
    gunzip -c "$image" >"$dir/a.img"
    mdel -i "$dir/a.img" ::RUN.BAT 2>/dev/null || true # the FreeDOS image has one
    mcopy -i "$dir/a.img" "$dir/RUN.BAT" "$dos_build/EATMEM.EXE" "$dos_build/KSTPACK.EXE" ::
    "$work/serial_console" "$dir/serial.txt" "${REALDOS_TIMEOUT:-60}" \
        qemu-system-i386 -icount shift=10,sleep=off -display none -monitor none -serial stdio \
        -drive "file=$dir/a.img,format=raw,if=floppy" -boot a \
        -device isa-debug-exit,iobase=0xf4,iosize=0x04 \
        -drive "file=$dir/c.img,format=raw,if=none,id=hd0" \
        -device "ide-hd,drive=hd0,cyls=$CYLINDERS,heads=16,secs=63" \
        -drive "file=$dir/d.img,format=raw,if=none,id=hd1" \
        -device "ide-hd,drive=hd1,cyls=$CYLINDERS,heads=16,secs=63" >/dev/null 2>&1 || status=$?
    echo "$status" >"$dir/boot.status"
    mkdir -p "$dir/floppy"
    mcopy -s -n -i "$dir/a.img" '::*' "$dir/floppy/" 2>/dev/null || true
    disk_files "$dir/c.img" "$dir/after"
    disk_files "$dir/d.img" "$dir/after/D"
}

# What the MZ header asks: the PSP, the image and the minimum beyond it.
read -r last_page pages _ header_paragraphs min_paragraphs < <(od -An -tu2 -j2 -N10 "$dos_build/KSTPACK.EXE")
image=$((pages * 512 - (last_page ? 512 - last_page : 0) - header_paragraphs * 16))
nightly_needed=$((256 + (image + 15) / 16 * 16 + min_paragraphs * 16))

pids=()
nightly_batch=$work/NIGHTLY.BAT
tr -d '\r' <packaging/dos/NIGHTLY.BAT | sed 's/e:\\/d:\\/g; s/E:\\/D:\\/g; s/E: room/D: room/' |
    write_batch "$nightly_batch"
for entry in $NIGHTLY_KERNELS; do
    name=${entry%%:*} image=${entry#*:}
    [ -r "$image" ] || { echo "note: no $name image at $image: its nightly rows are skipped"; continue; }
    for row in $NIGHTLY_ROWS measure; do
        dir=$work/nightly-$name-$row
        mkdir -p "$dir/c" "$dir/d"
        cp -a "$work/trees/sample/KST" "$dir/c/"
        cp "$nightly_batch" "$dir/c/NIGHTLY.BAT"
        [ "$row" = absent ] || [ "$row" = measure ] || cp "$dos_build/KSTPACK.EXE" "$dir/d/"
        disk_with "$dir/c.img" "$dir/c"
        disk_with "$dir/d.img" "$dir/d"
        if [ "$row" = measure ]; then
            for ((free = NIGHTLY_MEASURE_FROM; free > NIGHTLY_SHORT; free -= 256)); do
                echo "A:\\EATMEM $free >> A:\\MEM.TXT"
                echo 'A:\KSTPACK.EXE --version --status A:\LOADED > NUL'
                echo 'IF NOT EXIST A:\LOADED GOTO END'
                echo 'DEL A:\LOADED'
            done
            echo ':END'
        else
            [ "$row" != nomemory ] || echo "A:\\EATMEM $NIGHTLY_SHORT > NUL"
            echo 'A:\EATMEM > NUL'
            echo 'ECHO ==nightly'
            echo 'CALL C:\NIGHTLY.BAT'
            echo 'ECHO ==end'
        fi | write_batch "$dir/RUN.BAT"
        spawn nightly_boot "$dir" "$image"
    done
done
wait_all

for entry in $NIGHTLY_KERNELS; do
    name=${entry%%:*}
    [ -d "$work/nightly-$name-measure" ] || continue
    for row in $NIGHTLY_ROWS; do
        dir=$work/nightly-$name-$row
        problems=()
        if ! booted "$dir"; then
            fail "nightly $row ($name)" "the machine did not finish (status $(cat "$dir/boot.status"))"
            continue
        fi
        outcome=$(tr -d '\r' <"$dir/after/D/KSTPACK.ST" 2>/dev/null || echo "(no KSTPACK.ST)")
        case $row in
        present)
            [ "$outcome" = "0 packed, or nothing was due" ] || problems+=("the batch says: $outcome")
            [ "$(tr -d '\r' <"$dir/after/D/KSTPACK.RAN" 2>/dev/null)" = 0 ] || problems+=("no status 0 in KSTPACK.RAN")
            tr -d '\r' <"$dir/after/D/KSTPACK.OUT" 2>/dev/null | grep -q '^removed ' ||
                problems+=("nothing was packed")
            ;;
        *)
            [ "$outcome" = "kstpack did not run: no D:\\KSTPACK.EXE, or too little memory to load it" ] ||
                problems+=("the batch says: $outcome")
            diff <(tree_listing "$dir/after/KST") <(tree_listing "$work/trees/sample/KST") >/dev/null ||
                problems+=("the host's files changed")
            ;;
        esac
        check "nightly $row ($name)" "${problems[@]}"
    done
    # The smallest free block the program loaded in, and the one it did not.
    dir=$work/nightly-$name-measure
    problems=()
    booted "$dir" || problems+=("the machine did not finish (status $(cat "$dir/boot.status"))")
    tr -d '\r' <"$dir/floppy/MEM.TXT" 2>/dev/null | sed -n 's/^free //p' >"$dir/free.txt" || true
    refused=$(tail -n 1 "$dir/free.txt")
    loaded=$(tail -n 2 "$dir/free.txt" | head -n 1)
    if [ "$(wc -l <"$dir/free.txt")" -lt 2 ] || [ "$refused" -le "$NIGHTLY_SHORT" ]; then
        problems+=("KSTPACK.EXE loaded in every step, down to $refused bytes: the nomemory row tests nothing")
    elif [ "$loaded" -lt "$nightly_needed" ]; then
        # The program ran to its end in a block shorter than its header
        # asks for: its stack and heap were memory it did not own.
        problems+=("KSTPACK.EXE ran with $loaded bytes free, less than the $nightly_needed its header asks")
    else
        echo "note nightly ($name): KSTPACK.EXE loads with $loaded bytes free ($(awk -v b="$loaded" 'BEGIN { printf "%.2f", b / 1024 }') KiB), not with $refused"
    fi
    check "nightly load memory ($name)" "${problems[@]}"
done

# --- FreeDOS: the checks ---
for entry in "${tree_cases[@]}"; do
    name=${entry%%:*}
    dir=$work/fd-tree-$name
    problems=()
    if ! booted "$dir"; then
        fail "$name (FreeDOS)" "the machine did not finish (status $(cat "$dir/boot.status"))"
        continue
    fi
    if [ "$name" = pathform ]; then
        # FreeDOS too refuses a path that climbs above the root, as MS-DOS
        # 4.00 does (above).
        [ "$(floppy_file "$dir" RUN.ST | tr -d '\r\n')" = 0 ] || problems+=("status not 0")
        ! floppy_file "$dir" RUN.OUT | grep -q '^removed ' || problems+=("FreeDOS packed")
        diff <(tree_listing "$dir/after") <(tree_listing "$work/trees/$name") >/dev/null ||
            problems+=("FreeDOS changed the tree")
        check "tree $name (FreeDOS's own outcome)" "${problems[@]}"
        continue
    fi
    console_kind=
    [ "${entry#*:}" != console ] || console_kind=1
    compare_run "$name" "$dir" run "$dir/after" "$work/tree-$name/linux-result" "$work/tree-$name/linux"
    console_kind=
    check "tree $name (FreeDOS)" "${problems[@]}"
done
n=0
while IFS='|' read -r file mode options where; do
    n=$((n + 1))
    tag=N$n
    dir=$work/fd-nodes-$(node_group "$file" "$where")
    row="node $file $mode $options${where:+ from $where:} (FreeDOS)"
    if ! booted "$dir"; then
        fail "$row" "the machine did not finish (status $(cat "$dir/boot.status"))"
        continue
    fi
    problems=()
    # Nothing conflicts: the reference is the Linux program alone, as for
    # MS-DOS without SHARE.
    if [ "$file" = - ] || { [ "$file" = TMP.CFG ] && [ "$where" != D ]; }; then
        reference=$work/linux-nodes/$n
    elif [ "$where" = D ]; then
        reference=$work/linux-plain-d
    else
        reference=$work/linux-plain
    fi
    held=$(floppy_file "$dir" "$tag.ST" | tr -d '\r\n')
    case $held in
    open*) problems+=("the node could not open $file: $held") ;;
    *)
        compare_run "$tag" "$dir" "$tag" "$dir/after/SAVED/$tag" "$reference.result" "$reference/KST"
        if [ "$where" = D ]; then
            diff <(tree_listing "$dir/after/D/$tag") <(tree_listing "$reference/D/WORK") >"$dir/$tag.d.diff" ||
                problems+=("drive D: differs: $(tr '\n' ' ' <"$dir/$tag.d.diff")")
        fi
        ;;
    esac
    check "$row" "${problems[@]}"
done <<<"$NODES"
dir=$work/fd-nodes-1
if booted "$dir"; then
    floppy_file "$dir" PROBE.TXT | tr -d '\r' >"$dir/probe.txt"
    problems=()
    while IFS= read -r line; do
        what=${line%%:*}
        fd_line=$(grep -F "$what:" "$dir/probe.txt" | head -n 1 || true)
        pinned=$(grep -F "$what:" <<<"$PROBE_PINNED_freedos" || true)
        if [ -n "$pinned" ]; then
            [ "$fd_line" = "$pinned" ] || problems+=("$what: $fd_line, not ${pinned#*: }")
        elif [ "$what" = "write after an attribute change of the file held" ] || [ "$fd_line" = "$line" ]; then
            : # without SHARE the file is gone by then; a call that did not fail
        else
            # The kernel's code is the Linux layer's, its triple 0/0/0, and
            # the layer's answer the Linux layer's.
            fd_system=${fd_line#*system }
            fd_system=${fd_system%%,*}
            linux_system=${line#*system }
            linux_system=${linux_system%%,*}
            [ "$fd_system" = "${linux_system%%/*}/0/0/0" ] || problems+=("$what: FreeDOS $fd_system, Linux $linux_system")
            [ "${fd_line#*layer }" = "${line#*layer }" ] || problems+=("$what: layer ${fd_line#*layer }, Linux ${line#*layer }")
        fi
    done <"$work/linux-probe.txt"
    check "error probe (FreeDOS)" "${problems[@]}"
fi

# --- paths as the kernel reads them: the checks ---
while IFS='|' read -r form line options start; do
    for k in msdos freedos; do
        dir=$work/path-$form-$k
        problems=()
        if ! booted "$dir"; then
            fail "path $form ($k)" "the machine did not finish (status $(cat "$dir/boot.status"))"
            continue
        fi
        reference=$work/path-$form-msdos
        if [ "$form" = wildcard ] && [ "$k" = freedos ]; then
            # FreeDOS answers a wildcard in a name it opens with path not
            # found, where MS-DOS 4.00 (and the parser) say file not found.
            shown=$(console_of "$dir" run)
            [ "$shown" = 'kstpack: cannot open C:\KST\FIDO.C?G: path not found; fix this first' ] ||
                problems+=("standard error: $(tr '\n' '|' <<<"$shown")")
            [ "$(floppy_file "$dir" RUN.ST | tr -d '\r\n')" = 1 ] || problems+=("status not 1")
            diff <(tree_listing "$dir/after") <(tree_listing "$reference/linux") >/dev/null ||
                problems+=("the trees differ")
        else
            compare_run "path-$form" "$dir" run "$dir/after" "$reference/linux-result" "$reference/linux"
        fi
        check "path $form: $line $options ($k)" "${problems[@]}"
    done
done <<<"$PATH_ROWS"

# --- causes: the checks ---
for k in $CAUSE_KERNELS; do
    dir=$work/causes-$k
    if ! booted "$dir"; then
        fail "causes ($k)" "the machine did not finish (status $(cat "$dir/boot.status"))"
        continue
    fi
    while IFS='|' read -r tag options held expected; do
        problems=()
        shown=$(console_of "$dir" "$tag")
        if [ "$expected" = held ]; then
            # Under SHARE the holder shuts the log out; without SHARE the run's
            # lines (each dropped record's, then the run line) join the earlier one.
            log=$(tr -d '\r' <"$dir/after/SAVED/$tag/KST.LOG")
            lines=$(wc -l <<<"$log")
            if [ "$k" = msdos-share ]; then
                expected='kstpack: cannot write the log C:\KST\KST.LOG: sharing violation'
                [ "$lines" = 1 ] || problems+=("the log has $lines lines, not the earlier one")
            else
                expected=
                [ "$(grep -c ' kstpack: dropped ' <<<"$log")" -gt 0 ] &&
                    [[ "$(tail -n 1 <<<"$log")" == *' status 0, '* ]] ||
                    problems+=("the log lacks the run's lines: $(tr '\n' '|' <<<"$log")")
            fi
        fi
        [ "$shown" = "$expected" ] || problems+=("standard error: $(tr '\n' '|' <<<"$shown")")
        [ "$(floppy_file "$dir" "$tag.ST" | tr -d '\r\n')" = 0 ] || problems+=("status $(floppy_file "$dir" "$tag.ST")")
        floppy_file "$dir" "$tag.OUT" | grep -q '^removed ' || problems+=("nothing was packed")
        for device in NUL CON; do
            [ ! -e "$dir/after/SAVED/$tag/$device" ] || problems+=("a file $device was made")
        done
        check "cause $tag $options ($k)" "${problems[@]}"
    done <<<"$CAUSE_ROWS"
done
for k in msdos-share freedos; do
    dir=$work/causes-full-$k
    problems=()
    if ! booted "$dir"; then
        fail "cause: a full disk ($k)" "the machine did not finish (status $(cat "$dir/boot.status"))"
    else
        shown=$(console_of "$dir" F1)
        grep -Eqx 'kstpack: cannot write C:\\KST\\[^ ]+: disk full; fix this first' <<<"$shown" ||
            problems+=("standard error: $(tr '\n' '|' <<<"$shown")")
        [ "$(floppy_file "$dir" F1.ST | tr -d '\r\n')" = 1 ] || problems+=("status $(floppy_file "$dir" F1.ST)")
        diff <(tree_listing "$dir/after/KST") <(tree_listing "$work/trees/sample/KST") >"$dir/F1.diff" ||
            problems+=("C:\\KST differs: $(tr '\n' ' ' <"$dir/F1.diff")")
        check "cause: a full disk ($k)" "${problems[@]}"
    fi
    dir=$work/causes-wp-$k
    if ! booted "$dir"; then
        fail "cause: a write-protected current drive ($k)" "the machine did not finish (status $(cat "$dir/boot.status"))"
        continue
    fi
    # Both raise a critical error (write-protect, 00h), answered Fail by /B's
    # handler or once at DOS's prompt; after it MS-DOS fails the call with 83,
    # FreeDOS with 19, write protected.
    reason='write protected (critical error)'
    [ "$k" != freedos ] || reason='write protected'
    tags="W1 W2"
    [ "$k" != freedos ] || tags=W1
    for tag in $tags; do
        problems=()
        # DOS's prompt names the error before it asks.
        shown=$(console_of "$dir" $tag | grep -v -e '^Write protect error .* drive' -e '^Error writing to drive' || true)
        prompts=$(cat "$dir/$tag.prompts")
        [ "$shown" = "kstpack: cannot create tmp.cfg: $reason; fix this first" ] ||
            problems+=("standard error: $(tr '\n' '|' <<<"$shown")")
        [ "$(floppy_file "$dir" $tag.ST | tr -d '\r\n')" = 1 ] || problems+=("status $(floppy_file "$dir" $tag.ST)")
        want_prompts=0
        [ "$tag" = W1 ] || want_prompts=1
        [ "$prompts" = "$want_prompts" ] || problems+=("$prompts prompts, not $want_prompts")
        check "cause: a write-protected current drive, $tag ($k)" "${problems[@]}"
    done
done

# --- a read-only packed copy beside a missing Fido file: the checks ---
for entry in $ROCOPY_CASES; do
    share=${entry%%:*} options=${entry#*:}
    name=rocopy-$share${options:+-b}
    dir=$work/$name
    problems=()
    if ! booted "$dir"; then
        fail "$name" "the machine did not finish (status $(cat "$dir/boot.status"))"
        continue
    fi
    node_options=$options
    for night in 1 2; do
        compare_run "$name" "$dir" "night$night" "$dir/after" "$dir/linux-night$night" "$dir/linux"
        [ "$(cat "$dir/linux-night$night.status")" = 1 ] || problems+=("night $night: Linux status not 1")
    done
    node_options=
    grep -q '^kstpack: recovered C:\\KST\\FIDO.CFG from C:\\KST\\FIDO.\$CG' "$dir/night1.stderr" ||
        problems+=("night 1: DOS did not put the copy in place")
    grep -q 'read-only: ATTRIB -R' "$dir/night2.stderr" || problems+=("night 2: no read-only hint")
    mattrib -i "$dir/c.img@@32256" ::KST/FIDO.CFG | cut -c1-10 | grep -q R ||
        problems+=("DOS: the Fido file is not there read-only")
    check "read-only copy ($share${options:+, $options})" "${problems[@]}"
done

# --- devices named as host files: MS-DOS 4.00 with SHARE and without, FreeDOS ---
# Line 246 (the Fido file) or line 31 (the conference files) of KESTRAN.DAT
# names a DOS device, each row in a directory of its own (C:\DEVn, with its
# own KESTRAN.DAT; the conference files are the sample's in C:\KST), two
# nights each, one boot per kernel. The console is the serial line, which nothing reads: a
# program that opened CON or COM1 and read it would wait there until the
# boot's timeout. Each night must answer as the Linux program does, a
# fatal one with the same line first, and the drive after both nights must
# be the Linux tree after them: nothing made (not even an empty copy), but
# the fatal exit's ENDKST.
DEVICE_ROWS='246|CON
246|NUL.CFG
246|C:\KST\AUX
246|c:\kst\com1
31|C:\KST\CON'
device_tree() { # DIR: drive C: with the sample in KST and a DEVn per row
    local dir=$1 n=0 line value
    mkdir -p "$dir"
    cp -a "$work/trees/sample/KST" "$dir/"
    while IFS='|' read -r line value; do
        n=$((n + 1))
        mkdir -p "$dir/DEV$n"
        sed "${line}s/.*/${value//\\/\\\\}\\r/" "$dir/KST/KESTRAN.DAT" >"$dir/DEV$n/KESTRAN.DAT"
    done <<<"$DEVICE_ROWS"
}
device_rows=$(wc -l <<<"$DEVICE_ROWS")
linux_devices() {
    local tree=$work/linux-devices n night
    device_tree "$tree"
    for n in $(seq "$device_rows"); do
        for night in 1 2; do
            linux_run "$tree" "$tree/DEV$n" "$work/linux-devices.V$n$night" "$PATH"
        done
    done
}
pids=()
for share in share noshare freedos; do
    dir=$work/devices-$share
    device_tree "$dir/c"
    cp -a "$dir/c" "$dir/before"
    disk_with "$dir/c.img" "$dir/c"
    [ "$share" != noshare ] || : >"$dir/NOSHARE"
    [ "$share" != freedos ] || : >"$dir/FREEDOS"
    {
        echo 'C:'
        for n in $(seq "$device_rows"); do
            echo "CD \\DEV$n"
            for night in 1 2; do
                echo "ECHO ==V$n$night"
                echo "A:\\NODE.EXE A:\\V$n$night.ST - 0 /P A:\\KSTPACK.EXE > A:\\V$n$night.OUT"
                echo 'ECHO ==end'
            done
        done
    } | write_batch "$dir/RUN.BAT"
    spawn boot "$dir"
done
spawn linux_devices
wait_all
for share in share noshare freedos; do
    dir=$work/devices-$share
    n=0
    while IFS='|' read -r line value; do
        n=$((n + 1))
        row="device on line $line, $value ($share)"
        if ! booted "$dir"; then
            fail "$row" "the machine did not finish (status $(cat "$dir/boot.status")): a wait on the console?"
            continue
        fi
        problems=()
        for night in 1 2; do
            linux_out=$work/linux-devices.V$n$night
            compare_run "V$n$night" "$dir" "V$n$night" "$dir/after" "$linux_out" "$work/linux-devices"
            if [ "$(cat "$linux_out.status")" = 99 ]; then
                first=$(head -n 1 "$linux_out.stderr")
                [ "$(head -n 1 "$dir/V$n$night.stderr")" = "$first" ] ||
                    problems+=("night $night: the console does not start with: $first")
            fi
        done
        # Nothing made or changed but ENDKST, where the fatal exit ran.
        diff <(tree_listing "$dir/after" | grep -v '^\./DEV[0-9]*/ENDKST ') \
            <(tree_listing "$dir/before") >"$dir/V$n.diff" ||
            problems+=("the drive changed: $(tr '\n' ' ' <"$dir/V$n.diff")")
        check "$row" "${problems[@]}"
    done <<<"$DEVICE_ROWS"
done

finished=$(date +%s.%N)
awk -v p="$passed" -v f="$failed" -v s="$started" -v b="$built" -v r="$ran" -v e="$finished" \
    'BEGIN { printf "real-dos: %d passed, %d failed; build %.1f s, boots and Linux runs %.1f s, checks %.1f s\n", p, f, b - s, r - b, e - r }'
[ "$failed" -eq 0 ]
