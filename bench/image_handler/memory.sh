#!/usr/bin/env bash
# Resident memory of folder_image_handler under Xvfb, against the floor of a
# bare Qt window with one GL view of the same size (bare_gl_window): once
# started, with the 600-bitmap folder of the idle measurement loaded (filling
# the view, the pointer resting on it), and after right-dragging through the
# whole folder and back. Each figure is taken 2 s after the step, as total,
# anonymous (the program's own heap and the driver's) and file-backed
# (libraries, fonts) resident memory.
#
# usage: bench/image_handler/memory.sh [BUILD_DIR]   (default build-release)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
source "$repo/bench/measure.sh"
own_display "$0" "$@"

build=$(cd "${1:-$repo/build-release}" && pwd)
source "$here/setup.sh"

report() {
    sleep 2
    local total anon file shared
    read -r total anon file shared < <(rss_parts "$pid")
    printf "%-44s RSS %6.1f MB (anonymous %6.1f, file %5.1f, shared memory %5.1f)\n" \
        "$1" "$total" "$anon" "$file" "$shared"
}

# Right-drags from U1 V1 to U2 V2 of the view in eight steps.
scroll_view() {
    local x y step
    read -r x y < <(view_point "$1" "$2")
    xdotool mousemove --sync "$x" "$y" mousedown 3
    for step in 1 2 3 4 5 6 7 8; do
        read -r x y < <(view_point "$(awk -v a="$1" -v b="$3" -v s=$step 'BEGIN { print a + (b - a) * s / 8 }')" \
            "$(awk -v a="$2" -v b="$4" -v s=$step 'BEGIN { print a + (b - a) * s / 8 }')")
        xdotool mousemove --sync "$x" "$y"
    done
    xdotool mouseup 3
}

"$build/bench/image_handler/bare_gl_window" &
pid=$!
main=$(find_window "^Bare GL Window$") || fail "no bare window"
report "bare Qt window with a GL view"
stop

start_handler "$build/image_handler/folder_image_handler"
report "folder_image_handler, started"
menu_file 1
choose_folder many
rest_on_view
report "folder_image_handler, 600 images loaded"
for pass in 1 2; do
    scroll_view 0.95 0.95 0.05 0.05 # to the folder's far corner
    scroll_view 0.05 0.05 0.95 0.95 # and back
done
rest_on_view
report "folder_image_handler, after scrolling through"
stop
