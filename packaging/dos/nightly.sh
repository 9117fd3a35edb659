#!/bin/sh
# The nightly pack in a headless DOSBox; ends with kstpack's status.
cd /opt/kstpack || exit 2
rm -f KSTPACK.OUT KSTPACK.ST
logged=$(cat KSTPACK.LOG 2>/dev/null | wc -l)
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    dosbox -conf /opt/kstpack/kstpack.conf /srv/bbs/c/NIGHTLY.BAT -exit >/dev/null 2>&1
if [ ! -e KSTPACK.ST ]; then
    echo "kstpack: DOSBox did not run NIGHTLY.BAT" >&2
    exit 2
fi
outcome=$(tr -d '\r' <KSTPACK.ST)
status=${outcome%% *}
case $status in
[0-9]*) ;;
*) # "kstpack did not run: ...", the batch's word when the program left no proof
    echo "$outcome" >&2
    exit 2
    ;;
esac
if [ "$status" != 0 ]; then
    echo "kstpack: $outcome" >&2
    tail -n +"$((logged + 1))" KSTPACK.LOG | tr -d '\r' >&2
else
    # A completed run's warnings (a conference file cut short, no sharing
    # locks) are this run's kstpack: lines of the log.
    tail -n +"$((logged + 1))" KSTPACK.LOG | tr -d '\r' | grep ' kstpack: ' >&2
fi
exit "$status"
