# SPDX-License-Identifier: MIT
# Helpers for running DOS programs headless in DOSBox; sourced by the suite.
#
# dosbox_exec DIR: runs DIR/RUN.BAT and returns when DOSBox has ended (at
# most DOSBOX_TIMEOUT seconds, default 60). DIR is drive C:, or drive E: when
# DOSBOX_MOUNTS names other drives ("c /some/dir d /other"), and
# DOSBOX_IMAGES drives on 1.44 MB FAT images ("d /some/image"); DOSBOX_MACHINE
# picks the emulated display adapter (svga_s3, ega, cga, hercules);
# DOSBOX_XMS=false takes the XMS driver away; DOSBOX_CYCLES the CPU speed (default max, which DOSBox keeps adjusting, so
# that the program's calibrated delays come out shorter). DOSBox shows
# nothing of the DOS programs' output on the host, so batch files redirect it
# into files.
#
# batch_run_recording COMMAND FILE: batch lines that run COMMAND and write
# its exact ERRORLEVEL into FILE. ERRORLEVEL can only be tested as "at least
# N", hence the descending ladder.

dosbox_exec() {
    local dir=$1 conf mounts=() images=() drive=c
    conf=$(mktemp "${TMPDIR:-/tmp}/kst-dosbox.XXXXXX.conf")
    if [ -n "${DOSBOX_MOUNTS:-}" ]; then
        drive=e
        read -r -a mounts <<<"$DOSBOX_MOUNTS"
    fi
    [ -z "${DOSBOX_IMAGES:-}" ] || read -r -a images <<<"$DOSBOX_IMAGES"
    cat >"$conf" <<CONF
[sdl]
output=surface
[dosbox]
machine=${DOSBOX_MACHINE:-svga_s3}
memsize=16
[cpu]
core=normal
cycles=${DOSBOX_CYCLES:-max}
[mixer]
nosound=true
[dos]
xms=${DOSBOX_XMS:-true}
umb=false
ems=false
[render]
frameskip=0
[autoexec]
$(for ((i = 0; i < ${#mounts[@]}; i += 2)); do echo "mount ${mounts[i]} \"${mounts[i + 1]}\""; done)
$(for ((i = 0; i < ${#images[@]}; i += 2)); do echo "imgmount ${images[i]} \"${images[i + 1]}\" -t floppy"; done)
mount $drive "$dir"
$drive:
call RUN.BAT
exit
CONF
    local status=0 home
    # DOSBox keeps a user config and capture folder under HOME; keep them out
    # of the real home and of the mounted drives.
    home=$(mktemp -d "${TMPDIR:-/tmp}/kst-dosbox-home.XXXXXX")
    HOME=$home SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
        timeout "${DOSBOX_TIMEOUT:-60}" dosbox -conf "$conf" >"$home/dosbox.log" 2>&1 || status=$?
    [ $status -eq 0 ] || tail -n 5 "$home/dosbox.log" >&2
    rm -f "$conf"
    rm -rf "$home"
    return $status
}

batch_run_recording() {
    local command=$1 file=$2 n tag
    # Labels of each ladder in a batch file apart: only 8 characters count.
    batch_ladders=$((${batch_ladders:-0} + 1))
    tag=L${batch_ladders}x
    echo "$command"
    for ((n = 255; n >= 1; n--)); do echo "if errorlevel $n goto ${tag}$n"; done
    echo "echo 0>$file"
    echo "goto ${tag}end"
    for ((n = 255; n >= 1; n--)); do
        echo ":${tag}$n"
        echo "echo $n>$file"
        echo "goto ${tag}end"
    done
    echo ":${tag}end"
}

# The number that batch_run_recording wrote into FILE.
recorded_status() {
    tr -dc '0-9' <"$1"
}
