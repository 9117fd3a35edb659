#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the Debian package from the build directory given and lists it: the
# program built hardened, the docs the README links to, the licence in
# machine-readable form, and the DOS program with the DOS guide's files, as
# the guide prints them. Exit 77 (skipped) where dpkg-deb or cpack is missing.
# Usage: deb_test.sh BUILD_DIR SOURCE_DIR
set -eu
build=$1
source=$2
for tool in dpkg-deb cpack readelf; do
    command -v "$tool" >/dev/null || { echo "no $tool: skipped"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

(cd "$build" && cpack -G DEB -B "$work" >"$work/cpack.log" 2>&1) || {
    cat "$work/cpack.log"
    exit 1
}
deb=$(ls "$work"/kstpack_*.deb)
dpkg-deb -c "$deb" | awk '{ print $1, $6 }' | sed 's|^\(.\).* \./|\1 |' >"$work/list"

expect() { # type path
    grep -qx -- "$1 $2" "$work/list" || fail "the package has no $2"
}
expect - usr/bin/kstpack
expect - usr/share/man/man1/kstpack.1.gz
for doc in README.md copyright changelog.gz examples/kstpack.service examples/kstpack.timer \
    examples/kstpack.cron examples/kstpack-nightly examples/kstpack-host-systemd \
    examples/kstpack-host-tmux; do
    expect - "usr/share/doc/kstpack/$doc"
done
for doc in "$source"/docs/*.md; do
    expect - "usr/share/doc/kstpack/docs/$(basename "$doc")"
done
for file in KSTPACK.EXE NIGHTLY.BAT kstpack.conf nightly.sh; do
    expect - "usr/share/kstpack/dos/$file"
done
dpkg-deb -c "$deb" | grep -q '^-rwxr-xr-x .* \./usr/share/kstpack/dos/nightly\.sh$' ||
    fail "nightly.sh is not executable"

dpkg-deb -x "$deb" "$work/root"
root=$work/root
[ "$(head -c 2 "$root/usr/share/kstpack/dos/KSTPACK.EXE")" = MZ ] || fail "KSTPACK.EXE is no DOS program"
head -n 1 "$root/usr/share/doc/kstpack/copyright" |
    grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright file is not machine-readable"
grep -qx 'License: Expat' "$root/usr/share/doc/kstpack/copyright" || fail "the copyright names no licence"

# The examples run the program the package installs, as the host's account.
examples=$root/usr/share/doc/kstpack/examples
grep -q '^ExecStart=/usr/bin/kstpack ' "$examples/kstpack.service" || fail "the service runs another program"
grep -q '^/usr/bin/kstpack ' "$examples/kstpack-nightly" || fail "the wrapper runs another program"
# Every night can be undone.
for example in kstpack.service kstpack-nightly; do
    grep -q '/usr/bin/kstpack --keep-previous ' "$examples/$example" ||
        fail "$example does not keep the previous Fido file"
done
# cron passes over /etc/cron.d files whose names hold a dot: the example
# says which name to copy it to.
grep -q '/etc/cron.d/kstpack ' "$examples/kstpack.cron" || fail "the cron example names no dotless file"
grep -q '^User=' "$examples/kstpack.service" || fail "the service runs as root"
grep -Eq '^[0-9].* root ' "$examples/kstpack.cron" && fail "the cron line runs as root"

# The nightly log's rotation, a conffile so that a sysop's path in it
# survives an upgrade.
expect - etc/logrotate.d/kstpack
dpkg-deb -e "$deb" "$work/control"
grep -qx /etc/logrotate.d/kstpack "$work/control/conffiles" 2>/dev/null ||
    fail "the logrotate file is no conffile"
for directive in weekly 'rotate [0-9]*' missingok notifempty; do
    grep -Eq "^[[:space:]]+$directive\$" "$root/etc/logrotate.d/kstpack" ||
        fail "the logrotate file lacks $directive"
done

# Hardening as lintian looks for it: PIE, full RELRO, bind-now, the stack
# protector and fortified calls.
program=$root/usr/bin/kstpack
readelf -h "$program" | grep -q 'Type: *DYN' || fail "kstpack is not position-independent"
readelf -l "$program" | grep -q GNU_RELRO || fail "kstpack has no RELRO segment"
readelf -d "$program" | grep -Eq 'BIND_NOW|FLAGS.*NOW' || fail "kstpack is not bound at start-up"
readelf -W --dyn-syms "$program" | grep -q __stack_chk_fail || fail "kstpack has no stack protector"
readelf -W --dyn-syms "$program" | grep -Eq '__[a-z]+_chk' || fail "kstpack has no fortified calls"

# What ships carries no test seam: the names of the test variant's start-up
# settings (KSTPACK_FAIL, KSTPACK_FAIL_LOG, KSTPACK_TICKS, KSTPACK_NEAR_HEAP,
# KSTPACK_FAR_HEAP) are nowhere in the packaged programs.
for shipped in usr/bin/kstpack usr/share/kstpack/dos/KSTPACK.EXE; do
    names=$(grep -aoE 'KSTPACK_(FAIL|TICKS|NEAR_HEAP|FAR_HEAP)[A-Z_]*' "$root/$shipped" | sort -u || true)
    [ -z "$names" ] || fail "$shipped names test settings: $(echo $names)"
done
# And the packaged program runs unchanged with them given: the same output,
# status and packed file, no failure log.
if [ -x "$build/make_sample_tree" ]; then
    for side in plain set; do
        "$build/make_sample_tree" "$work/$side" >/dev/null
        settings=
        [ "$side" = plain ] || settings="KSTPACK_FAIL=any:1:5:4000000000 KSTPACK_FAIL_LOG=$work/fail.log
            KSTPACK_TICKS=step KSTPACK_NEAR_HEAP=0 KSTPACK_FAR_HEAP=0"
        # shellcheck disable=SC2086
        (cd "$work/$side/KST" && env -u KSTPACK_FAIL -u KSTPACK_FAIL_LOG -u KSTPACK_TICKS \
            -u KSTPACK_NEAR_HEAP -u KSTPACK_FAR_HEAP KSTPACK_DRIVE_C="$work/$side" $settings \
            "$program" >"$work/$side.out" 2>&1; echo $? >"$work/$side.status")
    done
    cmp -s "$work/plain.out" "$work/set.out" || fail "the test settings change the packaged program's output"
    cmp -s "$work/plain.status" "$work/set.status" || fail "the test settings change its status"
    cmp -s "$work/plain/KST/FIDO.CFG" "$work/set/KST/FIDO.CFG" || fail "the test settings change its pack"
    [ "$(cat "$work/set.status")" = 0 ] || fail "the packaged program did not pack: $(cat "$work/set.out")"
    [ ! -e "$work/fail.log" ] || fail "the packaged program wrote KSTPACK_FAIL_LOG"
else
    fail "no make_sample_tree in $build"
fi

# The DOS guide prints these files; the packaged ones must be what it says.
guide=$source/docs/dos-build.md
block() { # first line of a fenced block in the guide
    awk -v first="$1" '
        /^```/ { if (inside) exit; fence = 1; next }
        fence && $0 == first { inside = 1 }
        { fence = 0 }
        inside { print }' "$guide"
}
tr -d '\r' <"$root/usr/share/kstpack/dos/NIGHTLY.BAT" >"$work/nightly.bat"
block '@echo off' | cmp -s - "$work/nightly.bat" || fail "NIGHTLY.BAT is not the guide's"
grep -c "$(printf '\r')\$" "$root/usr/share/kstpack/dos/NIGHTLY.BAT" >"$work/crs"
[ "$(cat "$work/crs")" = "$(wc -l <"$work/nightly.bat")" ] || fail "NIGHTLY.BAT lacks DOS line ends"
block '#!/bin/sh' | cmp -s - "$root/usr/share/kstpack/dos/nightly.sh" || fail "nightly.sh is not the guide's"
block '[sdl]' | cmp -s - "$root/usr/share/kstpack/dos/kstpack.conf" || fail "kstpack.conf is not the guide's"

[ "$failures" -eq 0 ] || exit 1
echo "the package holds what it should"
