#!/usr/bin/env bash
# Makes the README's screenshots of both image handlers with demo images
# open: image_handler with the animated terrain strip and a frame rectangle
# dragged over its second frame, folder_image_handler with the terrain folder
# and its animated image picked.
#
# usage: image_handler/scripts/screenshots.sh [BUILD_DIR]   (default build-release)
# Writes image_handler/screenshots/{image_handler,folder_image_handler}.png.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)

if [[ -z "${TOLM_SCREENSHOT_DISPLAY:-}" ]]; then
    export TOLM_SCREENSHOT_DISPLAY=1
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

# ImageMagick's import grabs one window; the test command does not need it,
# so it is installed here, on demand.
if ! command -v import >/dev/null; then
    [[ $(id -u) == 0 ]] || { echo "needs ImageMagick's import: apt-get install imagemagick" >&2; exit 1; }
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends imagemagick >/dev/null
fi
build=$(cd "${1:-$repo/build-release}" && pwd)
out="$repo/image_handler/screenshots"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
cp -r "$repo/demo" "$work/content"
cd "$work/content"
source "$here/drive.sh"

start_handler "$build/image_handler/image_handler"
menu_file 2
file_dialog teif/terrain/4_0.teif
find_window "^Tolm Image Handler 0.1 : 4_0.teif$" >/dev/null || fail "image not loaded"
drag_view 0.25 0.02 0.5 0.98
sleep 0.5
import -window "$main" "$out/image_handler.png"
kill "$pid"
wait "$pid" 2>/dev/null || true

start_handler "$build/image_handler/folder_image_handler"
menu_file 1
choose_folder t
click_view 0.225 0.0333 # cell (4, 0): the animated water
xdotool mousemove --sync $((view_x + view_width / 2)) $((view_y + view_height / 5))
sleep 0.5
import -window "$main" "$out/folder_image_handler.png"
kill "$pid"
wait "$pid" 2>/dev/null || true
echo "written: $out/image_handler.png $out/folder_image_handler.png"
