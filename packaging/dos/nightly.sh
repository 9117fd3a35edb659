#!/bin/sh
# The nightly pack in a headless DOSBox; ends with kstpack's status, or 10
# when the host did not stop (no pack), 11 when it did not start again.
# The host is stopped and started by the hook of kstpack-nightly
# (/usr/share/doc/kstpack/examples: kstpack-host-systemd, kstpack-host-tmux).
hook=${KSTPACK_HOST_HOOK:-/srv/bbs/bin/kstpack-host}
cd /opt/kstpack || exit 2

# The pack itself: its status, and on stderr what cron should mail.
pack() {
    rm -f KSTPACK.OUT KSTPACK.ST
    logged=$(cat KSTPACK.LOG 2>/dev/null | wc -l)
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
        dosbox -conf /opt/kstpack/kstpack.conf /srv/bbs/c/NIGHTLY.BAT -exit >/dev/null 2>&1
    if [ ! -e KSTPACK.ST ]; then
        echo "kstpack: DOSBox did not run NIGHTLY.BAT" >&2
        return 2
    fi
    outcome=$(tr -d '\r' <KSTPACK.ST)
    status=${outcome%% *}
    case $status in
    [0-9]*) ;;
    *) # "kstpack did not run: ...", the batch's word when the program left no proof
        echo "$outcome" >&2
        return 2
        ;;
    esac
    if [ "$status" != 0 ]; then
        echo "kstpack: $outcome" >&2
        tail -n +"$((logged + 1))" KSTPACK.LOG | tr -d '\r' >&2
    else
        # A completed run's warnings (a conference file cut short, no
        # sharing locks) are this run's kstpack: lines of the log, but not
        # its dropped records.
        tail -n +"$((logged + 1))" KSTPACK.LOG | tr -d '\r' | grep ' kstpack: ' |
            grep -v ' kstpack: dropped ' >&2
    fi
    return "$status"
}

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
pack
status=$?
if [ "$running" = 0 ] && ! "$hook" start; then
    echo "kstpack: the host did not start again after the pack (status $status); the host is down" >&2
    exit 11
fi
exit "$status"
