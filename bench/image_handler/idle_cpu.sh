#!/usr/bin/env bash
# CPU use of an idle image handler window under Xvfb: each program is started
# in a copy of the demo with a demo image (or folder) open, left alone for
# 2 s, then its CPU time (user + system, from /proc) is sampled over 10 s.
# Prints the share of one core used by the program and by the X server.
#
# usage: bench/image_handler/idle_cpu.sh [BUILD_DIR]   (default build-release)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)

if [[ -z "${TOLM_IDLE_DISPLAY:-}" ]]; then
    export TOLM_IDLE_DISPLAY=1
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

build=$(cd "${1:-$repo/build-release}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$repo/demo" "$work/content"
cd "$work/content"
source "$repo/image_handler/scripts/drive.sh"

ticks() { # utime + stime of a process, in clock ticks
    awk '{ print $14 + $15 }' "/proc/$1/stat"
}
xserver=$(pgrep -n Xvfb)
hz=$(getconf CLK_TCK)
seconds=10

measure() {
    sleep 2
    local p0 x0 p1 x1
    p0=$(ticks "$pid") x0=$(ticks "$xserver")
    sleep "$seconds"
    p1=$(ticks "$pid") x1=$(ticks "$xserver")
    awk -v name="$1" -v p=$((p1 - p0)) -v x=$((x1 - x0)) -v hz="$hz" -v s="$seconds" \
        'BEGIN { printf "%-22s program %5.1f %% of a core, X server %5.1f %%\n", name, 100 * p / (hz * s), 100 * x / (hz * s) }'
    kill "$pid"
    wait "$pid" 2>/dev/null || true
}

start_handler "$build/image_handler/image_handler"
menu_file 2
file_dialog teif/terrain/4_0.teif
find_window "^Tolm Image Handler 0.1 : 4_0.teif$" >/dev/null || fail "image not loaded"
measure image_handler

start_handler "$build/image_handler/folder_image_handler"
menu_file 1
choose_folder t
click_view 0.225 0.0333
measure folder_image_handler
