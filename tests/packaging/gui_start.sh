#!/usr/bin/env bash
# Starts a built window program with a file argument, as the file manager and
# the desktop's menu do, and checks that it opened the file and works in the
# content root: once with the file's path only (the program finds the root
# the file lies in), once with --root and the file named inside the root.
# Both times it starts in an empty folder elsewhere, on its own display (run
# it through tests/support/own_display.sh, as CTest does). Its main window
# carries the X window class its desktop entry names (StartupWMClass), so
# that docks group the window with its launcher.
#
# usage: gui_start.sh map_editor|image_handler|folder_image_handler BINARY TOLM DEMO_DIR WORK_DIR
set -euo pipefail
[[ -n "${DISPLAY:-}" ]] || { echo "FAILED: no display (run through tests/support/own_display.sh)" >&2; exit 1; }

program=$1 binary=$2 tolm=$3 demo=$4 work=$5
source "$(dirname "$0")/../../image_handler/scripts/drive.sh"
# No remembered content folder or other settings from the person running the tests.
export XDG_CONFIG_HOME=$work/config

# A fresh copy of the demo content and an empty start folder.
fresh_content() {
    rm -rf "$work"
    mkdir -p "$work/elsewhere" "$work/config"
    cp -r "$demo" "$work/content"
    rm -rf "$work/content/tools"
    content=$work/content
}

# Starts the program in the empty folder with the arguments (its standard
# error in $work/stderr); sets pid and main (the window whose title matches
# the first argument).
start() {
    local title=$1
    shift
    (cd "$work/elsewhere" && exec "$binary" "$@" 2>"$work/stderr") &
    pid=$!
    main=$(find_window "$title") || fail "no window titled $title"
}

# The window class the desktop entry names; the main window must carry it.
desktop_class=$(sed -n 's/^StartupWMClass=//p' "$(dirname "$0")/../../packaging/tolm-$program.desktop")
[[ $desktop_class == "tolm-$program" ]] || fail "the desktop entry's StartupWMClass: $desktop_class"
check_class() {
    xdotool search --class "^$desktop_class\$" | grep -qx "$main" ||
        fail "the window $main does not carry the class $desktop_class"
}

stop() {
    xdotool windowfocus --sync "$main" key Escape
    wait_for_exit
}

# Waits up to 20 s for a file to exist (and hold text, when given).
wait_for_file() {
    for _ in $(seq 200); do
        if [[ -f $1 ]] && { [[ -z ${2:-} ]] || grep -qF "$2" "$1"; }; then
            return 0
        fi
        sleep 0.1
    done
    return 1
}

no_log_elsewhere() {
    [[ ! -e $work/elsewhere/debug.txt ]] || fail "debug.txt written outside the content root"
}

case "$program" in
map_editor)
    for how in path root; do
        fresh_content
        # A missing image: loading the map then logs a line naming it in the
        # root's debug.txt, which shows the map was read from that root.
        rm "$content/teif/objects/2_0.bmp"
        if [[ $how == path ]]; then
            start "^Tolm Editor 2.1 -- demo.temf$" "$content/temf/demo.temf"
        else
            start "^Tolm Editor 2.1 -- demo.temf$" --root "$content" demo.temf
        fi
        check_class
        wait_for_file "$content/debug.txt" "2_0.bmp" || fail "($how) the map was not read from the root"
        # The load lists the image it could not read in a box: answer it.
        box=$(find_window "^map_editor$") || fail "($how) no box naming the unreadable image"
        xdotool windowfocus --sync "$box" key Return
        for _ in $(seq 200); do
            no_window "^map_editor$" && break
            sleep 0.1
        done
        no_window "^map_editor$" || fail "($how) the box did not close"
        # Ctrl+S saves under the loaded name, in the root's temf folder.
        before=$(stat -c %i "$content/temf/demo.temf")
        xdotool windowfocus --sync "$main" key ctrl+s
        for _ in $(seq 100); do
            [[ $(stat -c %i "$content/temf/demo.temf") != "$before" ]] && break
            sleep 0.1
        done
        [[ $(stat -c %i "$content/temf/demo.temf") != "$before" ]] || fail "($how) not saved in the root"
        stop
        # The map as saved: its size, and the unreadable image's cells kept.
        info=$("$tolm" --root "$content" map info demo.temf 2>&1 || true)
        grep -q "^size: 40 x 30$" <<<"$info" || fail "($how) saved map"
        grep -qF 'could not be read (first: teif\objects\2_0.bmp)' <<<"$info" ||
            fail "($how) the cells of the unreadable image were not kept"
        no_log_elsewhere
        echo "$how: passed"
    done
    # Started away from any content (as from the desktop's menu): it asks for
    # the content folder. Cancelled, it ends with a line on standard error
    # and has written nothing, anywhere.
    fresh_content
    start "^Choose the content folder"
    check_class
    xdotool windowfocus --sync "$main" key Escape
    for _ in $(seq 200); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    status=0
    wait "$pid" || status=$?
    pid=
    [[ $status == 1 ]] || fail "(cancel) exit status $status"
    grep -q "^map_editor: no content folder was chosen" "$work/stderr" || fail "(cancel) $(cat "$work/stderr")"
    [[ -z $(find "$work/elsewhere" "$XDG_CONFIG_HOME" -type f) ]] ||
        fail "(cancel) written: $(find "$work/elsewhere" "$XDG_CONFIG_HOME" -type f)"
    echo "cancel: passed"
    # A folder without content is refused, and the question stays; the
    # content folder is then taken, worked in and remembered.
    start "^Choose the content folder"
    xdotool windowfocus --sync "$main" type --delay 20 "$work/elsewhere"
    xdotool key Return
    xdotool windowfocus --sync "$main" key ctrl+a
    xdotool type --delay 20 "$content"
    xdotool key Return
    main=$(find_window "^Tolm Engine 2.1$") || fail "(ask) no main window after the question"
    grep -qx "contentRoot=$content" "$XDG_CONFIG_HOME/tolm/toolset.conf" || fail "(ask) not remembered"
    stop
    no_log_elsewhere # tokens.txt is read from the root: elsewhere its absence would be logged
    echo "ask: passed"
    ;;
image_handler)
    for how in path root; do
        fresh_content
        if [[ $how == path ]]; then
            start "^Tolm Image Handler 0.1 : 4_0.teif$" "$content/teif/terrain/4_0.teif"
        else
            start "^Tolm Image Handler 0.1 : 4_0.teif$" --root "$content" teif/terrain/4_0.teif
        fi
        check_class
        # Save As (Save writes the open .teif back): the dialog starts in the
        # root; the file holds the loaded frames.
        menu_file 4 # New, Save, Load Image, Quit, Save As
        file_dialog saved.teif
        find_window "^Tolm Image Handler 0.1 : saved.teif$" >/dev/null || fail "($how) not saved"
        stop
        "$tolm" --root "$content" image info "$content/saved.teif" | grep -q "^frames: 4$" ||
            fail "($how) the saved image does not hold the loaded frames"
        no_log_elsewhere
        echo "$how: passed"
    done
    ;;
folder_image_handler)
    for how in path root; do
        fresh_content
        if [[ $how == path ]]; then
            start "^Tolm Image Handler 0.1 : terrain$" "$content/teif/terrain"
        else
            start "^Tolm Image Handler 0.1 : terrain$" --root "$content" terrain
        fi
        check_class
        # Save Dir writes the loaded folder's bitmaps as .teif files beside them.
        [[ ! -e $content/teif/terrain/2_0.teif ]] || fail "fixture"
        menu_file 0
        wait_for_file "$content/teif/terrain/2_0.teif" || fail "($how) the folder was not loaded from the root"
        stop
        "$tolm" --root "$content" image info "$content/teif/terrain/2_0.teif" >/dev/null ||
            fail "($how) written image"
        no_log_elsewhere
        echo "$how: passed"
    done
    ;;
*)
    fail "unknown program $program"
    ;;
esac
echo "passed"
