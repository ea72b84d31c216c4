#!/usr/bin/env bash
# Makes map_editor/screenshot.png: the editor on a copy of demo/ with the demo
# map loaded, the palette showing the terrain folder and the script editor
# open, on a virtual display. Needs the release build (bash build.sh run
# builds it) and xvfb-run and xdotool (build.sh installs both).
#   bash map_editor/tools/screenshot.sh [output.png]
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
out=${1:-$root/map_editor/screenshot.png}
build=$root/build-release

if [[ "${SCREENSHOT_INNER:-}" != 1 ]]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLM_BUILD_TESTS=OFF -DTOLM_BUILD_BENCH=OFF >/dev/null
    cmake --build "$build" --target map_editor grab_screen
    SCREENSHOT_INNER=1 exec xvfb-run -a -s "-screen 0 1600x1400x24" bash "$0" "$out"
fi

work=$(mktemp -d)
trap 'kill "$editor" 2>/dev/null || true; rm -rf "$work"' EXIT
cp -r "$root/demo/." "$work/"
rm -f "$work/debug.txt"

wait_for() { # window name pattern -> id
    local id
    for _ in $(seq 100); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1) || true
        [[ -n "$id" ]] && { echo "$id"; return; }
        sleep 0.1
    done
    echo "no window '$1'" >&2
    exit 1
}

(cd "$work" && exec "$build/map_editor/map_editor") &
editor=$!
main=$(wait_for '^Tolm Engine 2.1$')

# The demo map through the Load dialog.
xdotool windowfocus --sync "$main" key ctrl+l
open=$(wait_for '^Open$')
xdotool windowfocus --sync "$open" type --delay 10 "$work/temf/demo.temf"
xdotool key Return
wait_for '^Tolm Editor 2.1 -- demo.temf$' >/dev/null

# The palette on the terrain folder, and the script editor (the editor
# places them beside and below the main window the first time).
xdotool windowfocus --sync "$main" key F1
palette=$(wait_for '^Pallete$')
xdotool mousemove --window "$palette" 30 20 click 1 key End
sleep 0.3
xdotool windowfocus --sync "$main" key F2
sleep 0.5

# A pointer over the map, so that the status lines and the cursor show.
xdotool mousemove --window "$main" 300 260
sleep 0.2
xdotool mousemove --window "$main" 304 262
sleep 0.5
"$build/map_editor/grab_screen" "$out" 1400 1310
echo "wrote $out"
xdotool windowfocus --sync "$main" key Escape
wait "$editor" || true
