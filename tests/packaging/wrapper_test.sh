#!/bin/sh
# SPDX-License-Identifier: MIT
# The nightly wrapper's statuses with a stub hook and a stub pack, row by
# row: whether the host ran, stopped, and started again, and what the pack
# ended with; then the tmux hook's wait for the host's DOSBox processes.
# Usage: wrapper_test.sh SOURCE_DIR
set -u
source=$1
work=$(mktemp -d)
trap 'kill $(cat "$work"/pids 2>/dev/null) ${other:-} 2>/dev/null; rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# The stub hook: "running" answers from $work/state (0 up, 1 down, else
# unknown), "stop" and "start" end with $work/stop and $work/start and, on
# success, change the state; each call is written to $work/calls.
cat >"$work/hook" <<HOOK
#!/bin/sh
echo "\$1" >>"$work/calls"
case \$1 in
running) exit "\$(cat "$work/state")" ;;
stop) result=\$(cat "$work/stop"); [ "\$result" = 0 ] && echo 1 >"$work/state"
    [ "\$result" = half ] && { echo 1 >"$work/state"; exit 1; }; exit "\$result" ;;
start) result=\$(cat "$work/start"); [ "\$result" = 0 ] && echo 0 >"$work/state"; exit "\$result" ;;
esac
HOOK
cat >"$work/pack" <<PACK
#!/bin/sh
echo pack >>"$work/calls"
exit "\$(cat "$work/pack_status")"
PACK
sed "s|@KSTPACK_PROGRAM@|$work/pack|" "$source/packaging/examples/kstpack-nightly.in" >"$work/nightly"
chmod +x "$work/hook" "$work/pack" "$work/nightly"

# state before | stop | pack status | start | wrapper status | calls
while read -r state stop pack start expected calls; do
    echo "$state" >"$work/state"
    echo "$stop" >"$work/stop"
    echo "$pack" >"$work/pack_status"
    echo "$start" >"$work/start"
    : >"$work/calls"
    KSTPACK_HOST_HOOK=$work/hook "$work/nightly" 2>"$work/err"
    status=$?
    made=$(tr '\n' , <"$work/calls")
    row="state $state, stop $stop, pack $pack, start $start"
    [ "$status" = "$expected" ] || fail "$row: status $status, not $expected ($(cat "$work/err"))"
    [ "$made" = "$calls" ] || fail "$row: calls $made, not $calls"
    # A status of the wrapper's own always comes with its line.
    case $expected in 10 | 11) grep -q '^kstpack-nightly: ' "$work/err" || fail "$row: no line" ;; esac
done <<ROWS
0 0 0 0 0 running,stop,pack,start,
0 0 1 0 1 running,stop,pack,start,
0 0 99 0 99 running,stop,pack,start,
0 0 0 1 11 running,stop,pack,start,
0 0 1 1 11 running,stop,pack,start,
0 1 0 0 10 running,stop,running,
0 half 0 0 10 running,stop,running,start,
0 half 0 1 11 running,stop,running,start,
1 - 0 - 0 running,pack,
1 - 3 - 3 running,pack,
2 - 0 - 10 running,
ROWS
KSTPACK_HOST_HOOK=$work/hook sh -c 'echo 0 >"$0/state"; echo 0 >"$0/stop"; echo 1 >"$0/pack_status"; echo 1 >"$0/start"; "$0/nightly"' "$work" 2>"$work/err"
grep -q 'kstpack status 1' "$work/err" || fail "the host-down line does not give the pack's status"

# The tmux hook: stop ends the session, then waits for every DOSBox of the
# host; one that outlives the timeout is status 1 with its PID. The host's
# DOSBoxes are scripts of that name whose command line names the host's
# directory (another DOSBox of the account, here a third, is not waited
# for); tmux is a stub that ends them.
mkdir "$work/bin" "$work/host"
cat >"$work/bin/dosbox" <<'DOSBOX'
#!/bin/sh
trap 'kill $child; exit 0' TERM
sleep 30 &
child=$!
wait
DOSBOX
chmod +x "$work/bin/dosbox"
"$work/bin/dosbox" -conf "$work/other.conf" &
other=$!
cat >"$work/bin/tmux" <<TMUX
#!/bin/sh
case \$1 in
has-session) [ -e "$work/session" ] ;;
kill-session) rm -f "$work/session"; [ -e "$work/stubborn" ] || kill \$(cat "$work/pids") ;;
esac
TMUX
chmod +x "$work/bin/tmux"
hook=$source/packaging/examples/kstpack-host-tmux
for stubborn in no yes; do
    touch "$work/session"
    rm -f "$work/stubborn" "$work/pids"
    [ "$stubborn" = yes ] && touch "$work/stubborn"
    "$work/bin/dosbox" -conf "$work/host/node1.conf" &
    echo $! >>"$work/pids"
    "$work/bin/dosbox" -conf "$work/host/node2.conf" &
    echo $! >>"$work/pids"
    export KSTPACK_DOSBOX_MATCH=$work/host/
    PATH=$work/bin:$PATH "$hook" running || fail "the hook does not see the host running"
    PATH=$work/bin:$PATH KSTPACK_STOP_TIMEOUT=2 "$hook" stop 2>"$work/err"
    status=$?
    if [ "$stubborn" = no ]; then
        [ "$status" = 0 ] || fail "stop: status $status after every DOSBox ended"
        PATH=$work/bin:$PATH "$hook" running && fail "the hook sees a stopped host running"
    else
        [ "$status" = 1 ] || fail "stop: status $status with DOSBox still running"
        grep -q "PID $(head -n 1 "$work/pids")" "$work/err" || fail "stop does not name the DOSBox left: $(cat "$work/err")"
        kill $(cat "$work/pids")
    fi
    wait $(cat "$work/pids") 2>/dev/null
done
kill "$other"

[ "$failures" -eq 0 ] || exit 1
echo "the wrapper and the hook end as they should"
