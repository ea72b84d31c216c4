#!/usr/bin/env bash
# CPU use of an idle image handler window under Xvfb: each program is started
# in a copy of the demo with an image (or folder) open, left alone for 2 s,
# then its CPU time (user + system, from /proc) is sampled over 10 s. Prints
# the share of one core used by the program and by the X server, and the
# program's resident memory.
#
# Cases: an image in View Full Sprite; a strip of four frames animating in
# Stretch x2; the latter with the window unmapped; folder mode with a folder
# of 600 bitmaps (30 x 20 cells) filling the view.
#
# usage: bench/image_handler/idle_cpu.sh [BUILD_DIR]   (default build-release)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
source "$repo/bench/measure.sh"
own_display "$0" "$@"

build=$(cd "${1:-$repo/build-release}" && pwd)
source "$here/setup.sh"

# Samples the program's CPU over the period; keeps it running.
sample() {
    cpu_sample
    printf "%-34s program %5.1f %% of a core, X server %5.1f %%, RSS %4d MB\n" \
        "$1" "$program_share" "$xserver_share" "$(rss "$pid")"
}

start_handler "$build/image_handler/image_handler"
menu_file 2
file_dialog teif/terrain/4_0.teif
find_window "^Tolm Image Handler 0.1 : 4_0.teif$" >/dev/null || fail "image not loaded"
menu_view 5 # View Full Sprite
rest_on_view
sample "image_handler, View Full Sprite"
stop

start_handler "$build/image_handler/image_handler"
menu_file 2
file_dialog teif/terrain/strip.teif
find_window "^Tolm Image Handler 0.1 : strip.teif$" >/dev/null || fail "strip not loaded"
menu_view 2 # Stretch x2
rest_on_view
sample "image_handler, Stretch x2 animating"
xdotool windowunmap --sync "$main"
sample "image_handler, animating, unmapped"
stop

start_handler "$build/image_handler/folder_image_handler"
before=$(rss "$pid")
menu_file 1
choose_folder many
rest_on_view
sample "folder_image_handler, 600 images"
echo "folder_image_handler RSS before Load Dir: $before MB"
stop
