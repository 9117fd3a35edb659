#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# full_disk.sh LINUX_BUILD WINDOWS_BUILD: the Windows program's pack on a
# full disk (a small tmpfs in a mount namespace of the script's own, so
# nothing outlives it). Under wine the copy's create makes its entry and then
# cannot set the file's attributes: the run must say "disk full", as the
# Linux and DOS programs do, leave no entry behind, and keep the Fido file
# whole. Skipped (77) where no mount namespace can be had.
set -euo pipefail
linux_build=$(cd "$1" && pwd)
windows_build=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine-lib.sh"

if [ "${KST_FULL_DISK_INSIDE:-}" != 1 ]; then
    command -v unshare >/dev/null || { echo "no unshare: full disk not tried"; exit 77; }
    KST_FULL_DISK_INSIDE=1 unshare -m --propagation private bash "$0" "$@" && exit 0 || status=$?
    exit "$status"
fi

# A wine server of its own, started inside the namespace, where it sees the
# small disk (the build's server runs outside it and would not): the build's
# prefix, linked file by file (wine writes its registry anew, never in place).
work=$(mktemp -d -p "$(dirname "$WINEPREFIX")")
trap 'wineserver -k 2>/dev/null || true; umount "$work/disk" 2>/dev/null || true; rm -rf "$work"' EXIT
cp -al "$WINEPREFIX" "$work/prefix"
export WINEPREFIX=$work/prefix
mkdir "$work/disk"
mount -t tmpfs -o size=64k tmpfs "$work/disk" 2>/dev/null || { echo "tmpfs cannot be mounted: full disk not tried"; exit 77; }
"$linux_build/make_sample_tree" "$work/disk" >/dev/null
cp "$work/disk/KST/FIDO.CFG" "$work/fido.before"
ls "$work/disk/KST" >"$work/entries.before"
# Whatever room is left, taken.
dd if=/dev/zero of="$work/disk/fill" bs=1k count=1000 2>/dev/null || true

status=0
KSTPACK_DRIVE_C=$(windows_path "$work/disk") KSTPACK_TICKS=step \
    wine "$windows_build/kstpack.exe" -C 'C:\KST' >"$work/out" 2>"$work/err" || status=$?
tr -d '\r' <"$work/err" >"$work/err.txt"
cat "$work/err.txt"
fail=0
[ "$status" -eq 1 ] || { echo "FAIL: status $status, not 1"; fail=1; }
grep -q '^kstpack: cannot .*: disk full; fix this first$' "$work/err.txt" ||
    { echo "FAIL: stderr does not say disk full"; fail=1; }
cmp -s "$work/fido.before" "$work/disk/KST/FIDO.CFG" || { echo "FAIL: the Fido file changed"; fail=1; }
ls "$work/disk/KST" | diff "$work/entries.before" - || { echo "FAIL: entries left behind"; fail=1; }
[ "$fail" -eq 0 ] && echo "ok: status 1, disk full, nothing left"
exit "$fail"
