#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# held_fido.sh LINUX_BUILD WINDOWS_BUILD: while a second Windows program
# holds the Fido file open denying write (another node reading it), the
# Windows program's pack retries, then gives up with status 1 and leaves
# the file whole.
set -euo pipefail
linux_build=$(cd "$1" && pwd)
windows_build=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine-lib.sh"

work=$(mktemp -d)
holder_pid=""
cleanup() {
    exec 3>&- || true
    [ -n "$holder_pid" ] && wait "$holder_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
"$linux_build/make_sample_tree" "$work" >/dev/null
cp "$work/KST/FIDO.CFG" "$work/fido.before"
export KSTPACK_DRIVE_C
KSTPACK_DRIVE_C=$(windows_path "$work")

# The holder keeps the file until its input ends: the script holds the
# writing end of a FIFO as descriptor 3.
mkfifo "$work/hold"
wine "$windows_build/share_holder.exe" 0x20 'C:\KST\FIDO.CFG' <"$work/hold" >"$work/holder.out" &
holder_pid=$!
exec 3>"$work/hold"
for _ in $(seq 100); do
    grep -q held "$work/holder.out" 2>/dev/null && break
    sleep 0.2
done
grep -q held "$work/holder.out" || { echo "the holder did not get the file: $(cat "$work/holder.out")"; exit 1; }

status=0
KSTPACK_TICKS=step KSTPACK_FAIL_LOG= wine "$windows_build/kstpack_test.exe" -C 'C:\KST' \
    >"$work/out" 2>"$work/err" || status=$?
exec 3>&-
wait "$holder_pid"
holder_pid=""
tr -d '\r' <"$work/err"
fail=0
[ "$status" -eq 1 ] || { echo "FAIL: status $status, not 1"; fail=1; }
cmp -s "$work/fido.before" "$work/KST/FIDO.CFG" || { echo "FAIL: the Fido file changed"; fail=1; }
for left in KST/TMP.CFG KST/tmp.cfg KST/FIDO.\$CG; do
    [ ! -e "$work/$left" ] || [ "$left" = KST/TMP.CFG ] || { echo "FAIL: $left left behind"; fail=1; }
done
grep -qi 'sharing\|in use\|held' "$work/err" || { echo "FAIL: stderr does not say the file is held"; fail=1; }
[ "$fail" -eq 0 ] && echo "ok: status 1, the Fido file whole"
exit "$fail"
