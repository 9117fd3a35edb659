#!/bin/sh
# The nightly pack in a headless DOSBox; ends with kstpack's status, or 10
# when the host did not stop (no pack), 11 when it did not start again.
# The host is stopped and started by the hook of kstpack-nightly
# (/usr/share/doc/kstpack/examples: kstpack-host-systemd, kstpack-host-tmux).
hook=${KSTPACK_HOST_HOOK:-/srv/bbs/bin/kstpack-host}
cd /opt/kstpack || exit 2
"$hook" running
running=$?
case $running in
0 | 1) ;;
*)
    echo "kstpack: cannot tell whether the host runs; no pack tonight" >&2
    exit 10
    ;;
esac
if [ "$running" = 0 ] && ! "$hook" stop; then
    "$hook" running
    if [ $? = 1 ] && ! "$hook" start; then
        echo "kstpack: the host did not stop, nor start again; the host is down" >&2
        exit 11
    fi
    echo "kstpack: the host did not stop; no pack tonight" >&2
    exit 10
fi
rm -f KSTPACK.OUT KSTPACK.ST
logged=$(cat KSTPACK.LOG 2>/dev/null | wc -l)
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    dosbox -conf /opt/kstpack/kstpack.conf /srv/bbs/c/NIGHTLY.BAT -exit >/dev/null 2>&1
if [ ! -e KSTPACK.ST ]; then
    echo "kstpack: DOSBox did not run NIGHTLY.BAT" >&2
    status=2
else
    outcome=$(tr -d '\r' <KSTPACK.ST)
    status=${outcome%% *}
    if [ "$status" = 0 ] && ! grep -q '^done\.$' KSTPACK.OUT; then
        echo "kstpack: the program did not run (too little memory?)" >&2
        status=2
    elif [ "$status" != 0 ]; then
        echo "kstpack: $outcome" >&2
        tail -n +"$((logged + 1))" KSTPACK.LOG | tr -d '\r' >&2
    else
        # A completed run's warnings (a conference file cut short, no
        # sharing locks) are this run's kstpack: lines of the log, but not
        # its dropped records.
        tail -n +"$((logged + 1))" KSTPACK.LOG | tr -d '\r' | grep ' kstpack: ' |
            grep -v ' kstpack: dropped ' >&2
    fi
fi
if [ "$running" = 0 ] && ! "$hook" start; then
    echo "kstpack: the host did not start again after the pack (status $status); the host is down" >&2
    exit 11
fi
exit "$status"
