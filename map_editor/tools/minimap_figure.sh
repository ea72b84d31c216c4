#!/usr/bin/env bash
# Makes map_editor/minimap.png: the editor on a copy of demo/ with the demo
# map loaded, its starts and portals drawn over it and the minimap open
# beside it with the view's area outlined (moved there by a click on the
# minimap), on a virtual
# display. Needs the release build and xvfb-run and xdotool, as
# screenshot.sh does.
#   bash map_editor/tools/minimap_figure.sh [output.png]
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
out=${1:-$root/map_editor/minimap.png}
build=$root/build-release

if [[ "${FIGURE_INNER:-}" != 1 ]]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$build" --target map_editor grab_screen
    FIGURE_INNER=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$out"
fi

work=$(mktemp -d)
trap 'kill "$editor" 2>/dev/null || true; rm -rf "$work"' EXIT
cp -r "$root/demo/." "$work/"
rm -f "$work/debug.txt"
export HOME=$work # the minimap's remembered place is not the user's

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

(cd "$work" && exec "$build/map_editor/map_editor" temf/demo.temf) &
editor=$!
main=$(wait_for '^Tolm Editor 2.1 -- demo.temf$')

# The minimap opened beside the main window.
xdotool windowfocus --sync "$main" key ctrl+shift+m
minimap=$(wait_for '^Minimap$')
# A click on the minimap (the demo's 40 x 30 cells at 6.4 pixels each)
# centres the view on cell 10, 12: the starts and three portals in view.
xdotool mousemove --window "$minimap" 64 109 click 1
sleep 0.5
xdotool mousemove --window "$main" 300 260
sleep 0.5
"$build/map_editor/grab_screen" "$out" 1180 700
