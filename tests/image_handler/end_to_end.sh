#!/usr/bin/env bash
# Drives a built image handler as a person would: the program runs as its own
# process in a fresh copy of the demo content on its own virtual display, and
# every step is a real X input event (xdotool). The files it writes are then
# checked with tolm, which reads them with the foundation's reader.
#
# usage: end_to_end.sh image_handler|folder_image_handler BINARY TOLM DEMO_DIR WORK_DIR
set -euo pipefail

if [[ -z "${TOLM_E2E_DISPLAY:-}" ]]; then
    # A display of our own, so that no other test's windows take the input.
    export TOLM_E2E_DISPLAY=1
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

program=$1 binary=$2 tolm=$3 demo=$4 work=$5
rm -rf "$work"
mkdir -p "$work"
cp -r "$demo" "$work/content"
rm -rf "$work/content/tools"
cd "$work/content"

pid=
fail() {
    echo "FAILED: $*" >&2
    import -window root "$work/failure.png" 2>/dev/null || true
    [[ -n "$pid" ]] && kill "$pid" 2>/dev/null
    exit 1
}

# The id of the first visible window whose name matches, waiting up to 10 s.
find_window() {
    local id
    for _ in $(seq 100); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true)
        if [[ -n "$id" ]]; then
            echo "$id"
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# The screen position of a window's top-left corner (child windows included).
window_origin() {
    xdotool mousemove --sync --window "$1" 0 0
    eval "$(xdotool getmouselocation --shell)"
    echo "$X $Y"
}

wait_for_exit() {
    for _ in $(seq 100); do
        kill -0 "$pid" 2>/dev/null || { wait "$pid" || fail "exit status $?"; pid=; return 0; }
        sleep 0.1
    done
    fail "the program did not end"
}

"$binary" &
pid=$!
main=$(find_window "^Tolm Image Handler 0.1$") || fail "no main window"
view=$(find_window "^ViewWindowClass$") || fail "no view window"
eval "$(xdotool getwindowgeometry --shell "$view")"
view_width=$WIDTH view_height=$HEIGHT
read -r view_x view_y < <(window_origin "$view")
# The editor pane starts at the client area's left edge; the view 319 pixels to its right.
pane_x=$((view_x - 319)) pane_y=$view_y

click_pane() { # x y in pane pixels
    xdotool mousemove --sync $((pane_x + $1)) $((pane_y + $2)) click 1
}
menu_file() { # opens File and walks down $1 entries from the first enabled one
    xdotool windowfocus --sync "$main" key --delay 100 alt+f
    sleep 0.3
    for ((i = 0; i < $1; ++i)); do xdotool key Down; done
    xdotool key Return
}
file_dialog() { # types a path into the open or save dialog that comes up
    sleep 0.5
    xdotool type --delay 20 "$1"
    xdotool key Return
}

case "$program" in
image_handler)
    menu_file 2 # New, Save, Load Image
    file_dialog teif/characters/0_0.bmp
    find_window "^Tolm Image Handler 0.1 : 0_0.bmp$" >/dev/null || fail "bitmap not loaded"
    # Drag a rectangle from a quarter to three quarters of the view, then Add.
    xdotool mousemove --sync $((view_x + view_width / 4)) $((view_y + view_height / 4)) mousedown 1
    for step in 1 2 3 4; do
        xdotool mousemove --sync $((view_x + view_width / 4 + step * view_width / 8)) \
            $((view_y + view_height / 4 + step * view_height / 8))
    done
    xdotool mouseup 1
    click_pane 35 375 # Add
    menu_file 1 # Save
    file_dialog teif/characters/cut.teif
    find_window "^Tolm Image Handler 0.1 : cut.teif$" >/dev/null || fail "not saved"
    xdotool windowfocus --sync "$main" key Escape
    wait_for_exit

    info=$("$tolm" --root . image info teif/characters/cut.teif) || fail "cut.teif unreadable"
    echo "$info"
    grep -q "^pixel size: 32 x 32$" <<<"$info" || fail "pixel size"
    grep -q "^frames: 1$" <<<"$info" || fail "frame count"
    awk '/^frame 0:/ {
            ok = ($4 + 0 > 0.24 && $4 + 0 < 0.26 && $6 + 0 > 0.24 && $6 + 0 < 0.26 &&
                  $8 + 0 > 0.74 && $8 + 0 < 0.76 && $10 + 0 > 0.74 && $10 + 0 < 0.76)
            found = 1
         }
         END { exit !(found && ok) }' <<<"${info//,/}" || fail "frame rectangle"
    cmp teif/characters/0_0.bmp "$demo/teif/characters/0_0.bmp" || fail "bitmap changed"
    ;;
folder_image_handler)
    menu_file 1 # Save Dir (New is greyed), Load Dir
    find_window "^Dialog$" >/dev/null || fail "no folder dialog"
    xdotool type --delay 50 t # selects "terrain"
    xdotool key Return
    sleep 1
    # Cell (2, 0): the third cell of the top row.
    xdotool mousemove --sync $((view_x + 80 * view_width / 640)) $((view_y + 16 * view_height / 480)) \
        click 1
    click_pane 35 420 # the id box
    xdotool key ctrl+a
    xdotool type --delay 20 42
    sleep 0.3
    menu_file 0 # Save Dir
    sleep 0.5
    xdotool windowfocus --sync "$main" key Escape
    wait_for_exit

    info=$("$tolm" --root . image info teif/terrain/2_0.teif) || fail "2_0.teif not written"
    echo "$info"
    grep -q "^id: 42$" <<<"$info" || fail "id not saved"
    "$tolm" --root . image info teif/terrain/0_0.teif | grep -q "^id: 0$" || fail "0_0.teif"
    "$tolm" --root . image info teif/terrain/4_0.teif | grep -q "^frames: 4$" || fail "4_0.teif"
    cmp teif/terrain/2_0.bmp "$demo/teif/terrain/2_0.bmp" || fail "bitmap changed"
    ;;
*)
    fail "unknown program $program"
    ;;
esac
echo "passed"
