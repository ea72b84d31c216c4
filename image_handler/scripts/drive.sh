# Shell functions that drive a running image handler with real X input
# (xdotool), for the end-to-end tests, the screenshots and the idle-CPU
# measurement. Source it; run on a display of your own (xvfb-run -a).
#
#   start_handler BINARY    starts it in the current directory; sets pid, main,
#                           view, view_x, view_y, view_width, view_height, pane_x, pane_y
#   menu_file N             File menu, N entries down from the first enabled one, Return
#   file_dialog PATH        types PATH into the open/save dialog that comes up
#   click_pane X Y          clicks the editor pane at pane pixels X, Y
#   click_view U V          clicks the view at fractions U, V of its size (V down)
#   drag_view U1 V1 U2 V2   drags with the left button in the view
#   choose_folder TEXT      in the folder dialog: types TEXT (list search), OK
#   wait_for_exit           waits up to 10 s for the program to end
#   fail MESSAGE            screenshot to ${work:-.}/failure.png, stop the program, exit 1

pid=
fail() {
    echo "FAILED: $*" >&2
    import -window root "${work:-.}/failure.png" 2>/dev/null || true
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

start_handler() {
    "$1" &
    pid=$!
    main=$(find_window "^Tolm Image Handler 0.1$") || fail "no main window"
    view=$(find_window "^ViewWindowClass$") || fail "no view window"
    eval "$(xdotool getwindowgeometry --shell "$view")"
    view_width=$WIDTH view_height=$HEIGHT
    read -r view_x view_y < <(window_origin "$view")
    # The editor pane starts at the client area's left edge, the view 319
    # pixels to its right.
    pane_x=$((view_x - 319)) pane_y=$view_y
}

click_pane() {
    xdotool mousemove --sync $((pane_x + $1)) $((pane_y + $2)) click 1
}

view_point() { # U V -> screen x y
    awk -v u="$1" -v v="$2" -v x="$view_x" -v y="$view_y" -v w="$view_width" -v h="$view_height" \
        'BEGIN { printf "%d %d\n", x + u * w, y + v * h }'
}

click_view() {
    local x y
    read -r x y < <(view_point "$1" "$2")
    xdotool mousemove --sync "$x" "$y" click 1
}

drag_view() {
    local x y step
    read -r x y < <(view_point "$1" "$2")
    xdotool mousemove --sync "$x" "$y" mousedown 1
    for step in 1 2 3 4; do
        read -r x y < <(view_point "$(awk -v a="$1" -v b="$3" -v s=$step 'BEGIN { print a + (b - a) * s / 4 }')" \
            "$(awk -v a="$2" -v b="$4" -v s=$step 'BEGIN { print a + (b - a) * s / 4 }')")
        xdotool mousemove --sync "$x" "$y"
    done
    xdotool mouseup 1
}

visible_windows() {
    xdotool search --onlyvisible --name '' 2>/dev/null | wc -l
}

menu_file() {
    local before
    before=$(visible_windows)
    xdotool windowfocus --sync "$main" key --delay 100 alt+f
    # Wait for the menu's own window (a slow, sanitized build takes its time).
    for _ in $(seq 100); do
        (($(visible_windows) > before)) && break
        sleep 0.1
    done
    sleep 0.1
    local i
    for ((i = 0; i < $1; ++i)); do xdotool key Down; done
    xdotool key Return
}

file_dialog() {
    local dialog
    dialog=$(find_window "^(Open|Save As)$") || fail "no file dialog"
    sleep 0.3
    xdotool windowfocus --sync "$dialog" type --delay 20 "$1"
    xdotool key Return
}

choose_folder() {
    find_window "^Dialog$" >/dev/null || fail "no folder dialog"
    xdotool type --delay 50 "$1"
    xdotool key Return
    sleep 1
}

wait_for_exit() {
    for _ in $(seq 100); do
        if ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid" || fail "exit status $?"
            pid=
            return 0
        fi
        sleep 0.1
    done
    fail "the program did not end"
}
