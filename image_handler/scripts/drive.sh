# Shell functions that drive a running image handler with real X input
# (xdotool), for the end-to-end tests, the screenshots and the idle-CPU
# measurement. Source it; run on a display of your own (xvfb-run -a).
#
# Every step waits for the effect it needs (a window, a title, a change of
# pixels) for at most wait_limit seconds, and then fails naming what it
# waited for. No step sleeps for a fixed time: on a busy machine the program
# runs behind its input, and X delivers that input in order, so a step only
# waits where the next one depends on something other than input order.
#
#   start_handler BINARY    starts it in the current directory; sets pid, main,
#                           view, view_x, view_y, view_width, view_height, pane_x, pane_y
#   menu_file N             File menu, N entries down from the first enabled one, Return
#   menu_view N             the same in the View menu
#   file_dialog PATH        types PATH into the open/save dialog that comes up
#   click_pane X Y          clicks the editor pane at pane pixels X, Y
#   click_view U V          clicks the view at fractions U, V of its size (V down)
#   drag_view U1 V1 U2 V2   drags with the left button in the view
#   choose_folder TEXT      in the folder dialog: types TEXT (list search), OK
#   screen_pixels X Y W H   fingerprint of what the screen shows there
#   wait_for_change WHAT BEFORE X Y W H
#                           waits until screen_pixels X Y W H differs from BEFORE
#   wait_until WHAT COMMAND...  runs COMMAND until it succeeds
#   wait_for_exit           waits for the program to end
#   fail MESSAGE            screenshot to ${work:-.}/failure.png, stop the program, exit 1
#
# window_pixels: the path of the built window_pixels tool (tests/support);
# without it (screenshots, benchmarks) the pixel waits are left out.

wait_limit=${TOLM_E2E_WAIT_LIMIT:-30}
window_pixels=${window_pixels:-}

pid=
fail() {
    echo "FAILED: $*" >&2
    import -window root "${work:-.}/failure.png" 2>/dev/null || true
    [[ -n "$pid" ]] && kill "$pid" 2>/dev/null
    exit 1
}

# Runs COMMAND every 50 ms until it succeeds; fails after wait_limit seconds.
wait_until() {
    local what=$1
    shift
    local deadline=$((SECONDS + wait_limit))
    until "$@"; do
        ((SECONDS < deadline)) || fail "waited $wait_limit s for $what, in vain"
        sleep 0.05
    done
}

# The id of the first visible window whose name matches; status 1 when none
# came within wait_limit seconds.
find_window() {
    local id deadline=$((SECONDS + wait_limit))
    while ((SECONDS < deadline)); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true)
        if [[ -n "$id" ]]; then
            echo "$id"
            return 0
        fi
        sleep 0.05
    done
    return 1
}

no_window() { # PATTERN: true when no visible window's name matches
    ! xdotool search --onlyvisible --name "$1" >/dev/null 2>&1
}

# What the screen shows at X Y W H, as a fingerprint ("" without the tool).
screen_pixels() {
    [[ -n "$window_pixels" ]] || return 0
    "$window_pixels" 0 "$@" 2>/dev/null || echo "unreadable"
}

pixels_differ() { # BEFORE X Y W H
    [[ $(screen_pixels "${@:2}") != "$1" ]]
}

wait_for_change() { # WHAT BEFORE X Y W H
    [[ -n "$window_pixels" ]] || return 0
    wait_until "$1" pixels_differ "${@:2}"
}

# The screen position of a window's top-left corner (child windows included).
window_origin() {
    xdotool mousemove --sync --window "$1" 0 0
    eval "$(xdotool getmouselocation --shell)"
    echo "$X $Y"
}

# True once the main window is laid out: the view fills the client area right
# of the 320-pixel pane (its left column under the pane's edge).
laid_out() {
    local WIDTH HEIGHT main_width main_height main_x main_y x y
    eval "$(xdotool getwindowgeometry --shell "$main" 2>/dev/null)" || return 1
    main_width=$WIDTH main_height=$HEIGHT
    eval "$(xdotool getwindowgeometry --shell "$view" 2>/dev/null)" || return 1
    ((WIDTH == main_width - 320 && HEIGHT > 0 && HEIGHT < main_height)) || return 1
    read -r main_x main_y < <(window_origin "$main")
    read -r x y < <(window_origin "$view")
    ((x - main_x == 319 && y > main_y && y + HEIGHT == main_y + main_height)) || return 1
    view_width=$WIDTH view_height=$HEIGHT view_x=$x view_y=$y
}

start_handler() {
    "$1" &
    pid=$!
    main=$(find_window "^Tolm Image Handler 0.1$") || fail "no main window"
    view=$(find_window "^ViewWindowClass$") || fail "no view window"
    wait_until "the window to be laid out" laid_out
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

more_windows_than() { # N
    (($(visible_windows) > $1))
}

# Opens the main window's menu NAME with Alt+KEY and chooses its item N
# (0: the first).
menu_item() { # KEY NAME N
    local before
    before=$(visible_windows)
    xdotool windowfocus --sync "$main" key "alt+$1"
    # The keys below go to the menu once its own window is up.
    wait_until "the $2 menu to open" more_windows_than "$before"
    local i
    for ((i = 0; i < $3; ++i)); do xdotool key Down; done
    xdotool key Return
}
menu_file() { menu_item f File "$1"; }
menu_view() { menu_item v View "$1"; }

file_dialog() {
    local dialog
    dialog=$(find_window "^(Open|Save As)$") || fail "no file dialog"
    xdotool windowfocus --sync "$dialog" type --delay 20 "$1"
    xdotool key Return
}

choose_folder() {
    local dialog
    dialog=$(find_window "^Dialog$") || fail "no folder dialog"
    xdotool windowfocus --sync "$dialog" type --delay 50 "$1"
    xdotool key Return
    wait_until "the folder dialog to close" no_window "^Dialog$"
}

program_ended() {
    ! kill -0 "$pid" 2>/dev/null
}

wait_for_exit() {
    wait_until "the program to end" program_ended
    wait "$pid" || fail "exit status $?"
    pid=
}
