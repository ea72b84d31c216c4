# The set-up the image handler measurements share. Source it after
# bench/measure.sh from a script that runs on a display of its own, with
# build (the build folder) and repo set: it enters a copy of the demo
# (enter_demo_copy) and makes a strip of four frames
# (teif/terrain/strip.teif) and a folder of 600 bitmaps (teif/many, 30 x 20
# cells, named by their cells). Defines:
#   rest_on_view  the pointer rests in the middle of the view
#   stop          ends the program started last
enter_demo_copy

"$build/tools/tolm/tolm" --root . image convert teif/terrain/0_0.bmp teif/terrain/strip.teif \
    --frame 0,0,0.25,1 --frame 0.25,0,0.5,1 --frame 0.5,0,0.75,1 --frame 0.75,0,1,1 >/dev/null
mkdir -p teif/many
for ((column = 0; column < 30; ++column)); do
    for ((row = 0; row < 20; ++row)); do
        cp "teif/terrain/$(((column + row) % 4))_0.bmp" "teif/many/${column}_${row}.bmp"
    done
done

rest_on_view() {
    local x y
    read -r x y < <(view_point 0.5 0.5)
    xdotool mousemove --sync "$x" "$y"
}
stop() {
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    pid=
}
