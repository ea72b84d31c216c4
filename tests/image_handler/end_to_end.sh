#!/usr/bin/env bash
# Drives a built image handler as a person would: the program runs as its own
# process in a fresh copy of the demo content on its own virtual display (run
# it through tests/support/own_display.sh, as CTest does), and
# every step is a real X input event (xdotool). The files it writes are then
# checked with tolm, which reads them with the foundation's reader. Each step
# waits for its effect (drive.sh): a window, a title, the pane or the view
# showing the change (window_pixels), a file's content.
#
# usage: end_to_end.sh image_handler|image_handler_slice|image_handler_recovery|folder_image_handler BINARY TOLM WINDOW_PIXELS DEMO_DIR WORK_DIR
set -euo pipefail

[[ -n "${DISPLAY:-}" ]] || { echo "FAILED: no display (run through tests/support/own_display.sh)" >&2; exit 1; }

program=$1 binary=$2 tolm=$3 window_pixels=$4 demo=$5 work=$6
source "$(dirname "$0")/../../image_handler/scripts/drive.sh"
rm -rf "$work"
mkdir -p "$work"
# Remembered choices (View > Snap to Pixels) from a fresh folder, not the user's.
export XDG_CONFIG_HOME="$work/config"
cp -r "$demo" "$work/content"
rm -rf "$work/content/tools"
cd "$work/content"

start_handler "$binary"
# Rectangles of the pane (pane pixels): the frame list, the corner boxes, the
# image's name.
frame_list() { echo $((pane_x + 10)) $((pane_y + 80)) 280 150; }
corner_boxes() { echo $((pane_x + 10)) $((pane_y + 275)) 225 80; }
image_name() { echo $((pane_x + 10)) $((pane_y + 10)) 200 20; }
# A 4 x 4 sheet of 8 x 8 texel cells (the 32 x 32 demo bitmap): loaded,
# sliced by a 4 x 4 grid (Edit > Slice by Grid, keys only).
slice_sheet() {
    cp teif/characters/0_0.bmp teif/characters/sheet.bmp
    menu_file 2 # New, Save, Load Image
    file_dialog teif/characters/sheet.bmp
    find_window "^Tolm Image Handler 0.1 : sheet.bmp$" >/dev/null || fail "sheet not loaded"
    local before dialog
    before=$(visible_windows)
    xdotool windowfocus --sync "$main" key alt+e
    wait_until "the Edit menu to open" more_windows_than "$before"
    xdotool key g # Slice by &Grid...
    dialog=$(find_window "^Slice by Grid$") || fail "no Slice by Grid dialog"
    # Columns and rows: the radio button, then its two boxes.
    xdotool windowfocus --sync "$dialog" key alt+c Tab ctrl+a type 4
    xdotool key Tab ctrl+a type 4
    xdotool key Return
    find_window "^Tolm Image Handler 0.1 : sheet.bmp \\*$" >/dev/null || fail "nothing sliced"
}
# Ctrl+S on the sliced bitmap asks for the .teif to write.
save_sheet() {
    xdotool windowfocus --sync "$main" key ctrl+s
    file_dialog teif/characters/sheet.teif
    find_window "^Tolm Image Handler 0.1 : sheet.teif$" >/dev/null || fail "sheet not saved"
}
# The 16 frames, exact, in reading order (the top row first; v runs up).
check_sheet() {
    local info row column
    info=$("$tolm" --root . image info teif/characters/sheet.teif) || fail "sheet.teif unreadable"
    echo "$info"
    grep -q "^frames: 16$" <<<"$info" || fail "frame count"
    local edges=(0 0.25 0.5 0.75 1)
    for ((row = 0; row < 4; ++row)); do
        for ((column = 0; column < 4; ++column)); do
            grep -qx "frame $((row * 4 + column)): left ${edges[column]}, bottom ${edges[3 - row]}, right ${edges[column + 1]}, top ${edges[4 - row]}" <<<"$info" ||
                fail "frame $((row * 4 + column)) not the cell of row $row, column $column"
        done
    done
}

case "$program" in
image_handler_slice)
    slice_sheet
    save_sheet
    xdotool windowfocus --sync "$main" key Escape
    wait_for_exit
    check_sheet
    ;;
image_handler_recovery)
    # Killed with the slices unsaved: the next start offers them.
    slice_sheet
    snapshot_written() { compgen -G "recovery/image_handler-*.snapshot" >/dev/null; }
    wait_until "the recovery snapshot" snapshot_written
    kill -9 "$pid"
    wait "$pid" 2>/dev/null || true
    pid=
    "$binary" &
    pid=$!
    box=$(find_window "^Recovery$") || fail "nothing offered after the kill"
    xdotool windowfocus --sync "$box" key Return # Restore
    main=$(find_window "^Tolm Image Handler 0.1 : sheet.bmp \\*$") || fail "not restored"
    save_sheet
    xdotool windowfocus --sync "$main" key Escape
    wait_for_exit
    check_sheet
    no_snapshot() { ! compgen -G "recovery/*.snapshot" >/dev/null; }
    wait_until "the snapshot to be removed by the save" no_snapshot
    ;;
image_handler)
    menu_file 2 # New, Save, Load Image
    file_dialog teif/characters/0_0.bmp
    find_window "^Tolm Image Handler 0.1 : 0_0.bmp$" >/dev/null || fail "bitmap not loaded"
    before=$(screen_pixels $(corner_boxes))
    # Off the texel edges (7.68 and 24.32 of 32 texels): Snap to Pixels, on
    # by default, puts the corners on the edges 8 and 24. The square image
    # is shown 480 units wide, centred in the view's 640 (from 80).
    drag_view 0.305 0.24 0.695 0.76
    wait_for_change "the corner boxes to show the dragged rectangle" "$before" $(corner_boxes)
    before=$(screen_pixels $(frame_list))
    click_pane 35 375 # Add
    wait_for_change "the frame list to show the added frame" "$before" $(frame_list)

    # Zoomed in about the view's middle, by a Ctrl+wheel notch (2x) and then
    # Ctrl++ (4x, with the texel grid): the view shows texels 12 to 20 up
    # and 10.67 to 21.33 across, 60 view units each.
    read -r x y < <(view_point 0.5 0.5)
    xdotool mousemove --sync "$x" "$y" keydown ctrl click 4 keyup ctrl
    before=$(screen_pixels "$view_x" "$view_y" "$view_width" "$view_height")
    xdotool windowfocus --sync "$main" key ctrl+plus
    wait_for_change "the zoomed view to show the texel grid" "$before" \
        "$view_x" "$view_y" "$view_width" "$view_height"
    # Two frames cut there, off the texel edges: x 12.4 to 14.4 and y 12.4
    # to 15.6 (v up), then x 19.6 to 16.64 and y 16.8 to 19.2.
    for rectangle in "0.1625 0.95 0.35 0.55" "0.8375 0.4 0.56 0.1"; do
        before=$(screen_pixels $(corner_boxes))
        drag_view $rectangle
        wait_for_change "the corner boxes to show the zoomed drag" "$before" $(corner_boxes)
        before=$(screen_pixels $(frame_list))
        click_pane 35 375 # Add
        wait_for_change "the frame list to show the added frame" "$before" $(frame_list)
    done

    # Another drag leaves the frames alone; the keys after the Save As dialog
    # (Escape) must still reach the program although the view was pressed last.
    before=$(screen_pixels $(corner_boxes))
    drag_view 0.1 0.1 0.2 0.2
    wait_for_change "the corner boxes to show the second rectangle" "$before" $(corner_boxes)
    menu_file 1       # Save
    file_dialog teif/characters/cut.teif
    find_window "^Tolm Image Handler 0.1 : cut.teif$" >/dev/null || fail "not saved"
    xdotool windowfocus --sync "$main" key Escape
    wait_for_exit

    info=$("$tolm" --root . image info teif/characters/cut.teif) || fail "cut.teif unreadable"
    echo "$info"
    grep -q "^pixel size: 32 x 32$" <<<"$info" || fail "pixel size"
    grep -q "^frames: 3$" <<<"$info" || fail "frame count"
    grep -qx "frame 0: left 0.25, bottom 0.25, right 0.75, top 0.75" <<<"$info" ||
        fail "frame rectangle not on the texel edges"
    # The zoomed drags: texels 12 to 14 by 12 to 16, 17 to 20 by 17 to 19.
    grep -qx "frame 1: left 0.375, bottom 0.375, right 0.4375, top 0.5" <<<"$info" ||
        fail "first zoomed frame not on the texel edges"
    grep -qx "frame 2: left 0.53125, bottom 0.53125, right 0.625, top 0.59375" <<<"$info" ||
        fail "second zoomed frame not on the texel edges"
    cmp teif/characters/0_0.bmp "$demo/teif/characters/0_0.bmp" || fail "bitmap changed"
    ;;
folder_image_handler)
    menu_file 1 # Save Dir (New is greyed), Load Dir
    # The folder loads as the dialog closes, before the program reads the click.
    choose_folder t # "terrain"
    before=$(screen_pixels $(image_name))
    click_view 0.125 0.0333 # cell (2, 0): the third cell of the top row
    wait_for_change "the pane to show the picked image" "$before" $(image_name)
    click_pane 35 420       # the id box
    # The keys go to the id box: X delivers them after the click, in order.
    xdotool windowfocus --sync "$main" key ctrl+a type --delay 20 42
    menu_file 0 # Save Dir
    id_saved() {
        "$tolm" --root . image info teif/terrain/2_0.teif 2>/dev/null | grep -q "^id: 42$"
    }
    wait_until "teif/terrain/2_0.teif to hold id 42" id_saved
    # Escape in the id box stays there: from the view it closes the program.
    click_view 0.125 0.0333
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
