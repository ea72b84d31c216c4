# What the idle CPU and memory measurements of the programs share. Source it
# from a bash script (set -euo pipefail) with repo set to the repository:
#   own_display SCRIPT ARGS...  runs the script again under a display of its
#                               own (xvfb-run), unless it already runs there
#   enter_demo_copy             copies the demo into a temporary content root
#                               (removed on exit) and enters it; defines the
#                               driving functions of image_handler/scripts/drive.sh
#   ticks PID                   user + system CPU time, clock ticks
#   rss PID                     resident memory, MB
#   rss_parts PID               resident memory as "total anonymous file shared", MB
#   cpu_sample                  after 2 s of rest, samples the CPU of the program
#                               started last ($pid) and of this display's X server
#                               over TOLM_IDLE_SECONDS (default 10) seconds; sets
#                               program_share and xserver_share (% of one core)

own_display() {
    if [[ -z "${TOLM_IDLE_DISPLAY:-}" ]]; then
        export TOLM_IDLE_DISPLAY=1
        exec xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
    fi
}

enter_demo_copy() {
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    cp -r "$repo/demo" "$work/content"
    cd "$work/content"
    source "$repo/image_handler/scripts/drive.sh"
}

ticks() {
    awk '{ print $14 + $15 }' "/proc/$1/stat"
}
rss() {
    awk '/^VmRSS/ { printf "%.0f", $2 / 1024 }' "/proc/$1/status"
}
rss_parts() {
    awk '/^VmRSS/ { t = $2 } /^RssAnon/ { a = $2 } /^RssFile/ { f = $2 } /^RssShmem/ { s = $2 }
         END { printf "%.1f %.1f %.1f %.1f\n", t / 1024, a / 1024, f / 1024, s / 1024 }' "/proc/$1/status"
}

cpu_sample() {
    local xserver hz seconds p0 x0 p1 x1
    xserver=$(pgrep -f "^Xvfb ${DISPLAY%.*} " | head -1) # this display's server
    hz=$(getconf CLK_TCK)
    seconds=${TOLM_IDLE_SECONDS:-10}
    sleep 2
    p0=$(ticks "$pid") x0=$(ticks "$xserver")
    sleep "$seconds"
    p1=$(ticks "$pid") x1=$(ticks "$xserver")
    program_share=$(awk -v t=$((p1 - p0)) -v hz="$hz" -v s="$seconds" 'BEGIN { printf "%.1f", 100 * t / (hz * s) }')
    xserver_share=$(awk -v t=$((x1 - x0)) -v hz="$hz" -v s="$seconds" 'BEGIN { printf "%.1f", 100 * t / (hz * s) }')
}
