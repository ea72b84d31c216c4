#!/usr/bin/env bash
# CPU use of an idle map editor under Xvfb: started in a copy of the demo,
# the pointer put somewhere and left alone for 2 s, then the program's CPU
# time (user + system, from /proc) sampled over 10 s. Prints the share of one
# core used by the program and by the X server.
#
# Cases: the demo map with the pointer resting on the map view, on the
# palette view, and off both views; a new 255 x 255 map zoomed out as far as
# the View menu goes (Ctrl+- three times: 1/8 where there is zoom) with the
# pointer resting on the map view; the map tools benchmark's full 255 x 255
# map (three layers painted from 1,024 images, bench/map_tools_bench.py
# --art patterns) at zoom 1 and zoomed out to 1/32 (Ctrl+- five times), the
# pointer resting on the map view.
#
# usage: bench/map_editor/idle_cpu.sh [BUILD_DIR]   (default build-release)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
source "$repo/bench/measure.sh"
own_display "$0" "$@"

build=$(cd "${1:-$repo/build-release}" && pwd)
enter_demo_copy

sample() {
    cpu_sample
    printf "%-40s program %5.1f %% of a core, X server %5.1f %%\n" "$1" "$program_share" "$xserver_share"
}
# Moves the pointer to (X, Y) of a window's client area.
point_at() { # WINDOW X Y
    local x y
    read -r x y < <(window_origin "$1")
    xdotool mousemove --sync $((x + $2)) $((y + $3))
}

"$build/map_editor/map_editor" demo.temf &
pid=$!
main=$(find_window "^Tolm Editor 2.1 -- demo.temf$") || fail "the demo map did not load"
xdotool windowfocus --sync "$main" key F1
palette=$(find_window "^Pallete$") || fail "F1 showed no palette"
sleep 1
point_at "$main" 320 260
sample "demo map, pointer on the map view"
point_at "$palette" 250 300
sample "demo map, pointer on the palette view"
xdotool mousemove --sync 1270 1010
sample "demo map, pointer off the views"

# A new 255 x 255 map: the New dialog's two number boxes.
xdotool windowfocus --sync "$main" key ctrl+n
dialog=$(find_window "^New TEMF$") || fail "Ctrl+N opened no new-map dialog"
xdotool windowfocus --sync "$dialog"
for box in 1 2; do
    xdotool key Tab ctrl+a
    xdotool type 255
done
xdotool key Return
find_window "^Tolm  Editor 2.1$" >/dev/null || fail "no new map"
xdotool windowfocus --sync "$main" key ctrl+minus ctrl+minus ctrl+minus
point_at "$main" 320 260
sample "255 x 255 map zoomed out, pointer on the map"
kill "$pid"
wait "$pid" 2>/dev/null || true

# The full map, made beside the demo's content by the map tools benchmark's
# own code (its images in teif/bench, the map temf/bench.temf).
python3 - "$repo/bench" "$PWD" "$build/tools/tolm/tolm" << 'PY'
import sys
sys.path.insert(0, sys.argv[1])
import map_tools_bench
map_tools_bench.build_content(sys.argv[2], sys.argv[3], "patterns")
PY
"$build/map_editor/map_editor" bench.temf &
pid=$!
main=$(find_window "^Tolm Editor 2.1 -- bench.temf$") || fail "the full map did not load"
sleep 1
point_at "$main" 320 260
sample "full 255 x 255 map at zoom 1, pointer on the map"
xdotool windowfocus --sync "$main" key ctrl+minus ctrl+minus ctrl+minus ctrl+minus ctrl+minus
point_at "$main" 320 260
sample "full 255 x 255 map at 1/32, pointer on the map"
kill "$pid"
wait "$pid" 2>/dev/null || true
