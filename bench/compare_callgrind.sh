#!/usr/bin/env bash
# Two Release builds compared by instruction counts (valgrind's callgrind),
# which the load of a shared machine does not move, then, for completeness,
# by wall time (alternating runs, medians).
#
#   bench/compare_callgrind.sh BEFORE_BUILD AFTER_BUILD [--repetitions N]
#                              [--wall-runs N] [--keep]
#
# Each build folder needs tools/tolm/tolm and bench/map_editor/map_editor_bench
# (cmake --build B --target tolm map_editor_bench). About 25 minutes on two
# cores with the defaults.
#
# Map tools: tolm map render, map check and map export-tmx on the 255 x 255
# map of bench/map_tools_bench.py (three layers from 1,024 bitmaps, made once
# by AFTER's tolm and read by both): the process's Ir, every thread included,
# and the part spent in tolm's own code (the executable's self cost).
#
# Editor pass: map_editor_bench's BM_Pass/640 (both views, the map view
# 640 x 480, Mesa's llvmpipe rasterising) and BM_Pass/1 (both views 1 x 1)
# under Xvfb, with a profile dump before and after each editorPass call. The
# benchmark alternates the 255 x 255 and the 20 x 15 map; each repetition
# (--repetitions, default 6) is one pass of each, since a pass under
# callgrind outlasts the benchmark's minimum time. The first repetition
# carries the driver's first-use work (shader compiles) and is left out; the
# figures are the medians over the others of a pass's Ir (all threads: our
# code, Qt, Mesa, libc) and of the part in our code (the benchmark
# executable's self cost: the editor and the libraries linked into it).
# llvmpipe sometimes compiles a shader variant again in a later pass: the
# median keeps such a pass out.
#
# Valgrind 3.19 knows no openat2, which every content file is opened with:
# a preloaded syscall() answers it with openat (same flags and mode, without
# the kernel's beneath-the-root resolution), for both builds alike.
#
# --wall-runs N (default 5; 0 skips): map_tools_bench.py --baseline with N
# alternating runs, and N alternating runs of BM_Pass of each build.
set -euo pipefail

usage() {
    echo "usage: $0 BEFORE_BUILD AFTER_BUILD [--repetitions N] [--wall-runs N] [--keep]" >&2
    exit 2
}
[[ $# -ge 2 ]] || usage
before=$(realpath "$1")
after=$(realpath "$2")
shift 2
repetitions=6
wall_runs=5
keep=0
while [[ $# -gt 0 ]]; do
    case "$1" in
        --repetitions) repetitions=$2; shift 2 ;;
        --wall-runs) wall_runs=$2; shift 2 ;;
        --keep) keep=1; shift ;;
        *) usage ;;
    esac
done
[[ $repetitions -ge 2 ]] || { echo "--repetitions: at least 2" >&2; exit 2; }
here=$(dirname "$(realpath "$0")")
summary=$here/callgrind_summary.py
for build in "$before" "$after"; do
    for tool in tools/tolm/tolm bench/map_editor/map_editor_bench; do
        [[ -x $build/$tool ]] || { echo "missing: $build/$tool" >&2; exit 1; }
    done
done
for tool in valgrind xvfb-run python3 cc; do
    command -v "$tool" > /dev/null || { echo "missing: $tool" >&2; exit 1; }
done

scratch=$(mktemp -d /tmp/compare-callgrind-XXXXXX)
if [[ $keep == 0 ]]; then
    trap 'rm -rf "$scratch"' EXIT
else
    echo "profiles kept in $scratch"
fi
root=$scratch/root
mkdir "$root"
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"

cat > "$scratch/openat2_shim.c" << 'EOF'
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <stdarg.h>
#include <sys/syscall.h>

long syscall(long number, ...) {
    va_list list;
    va_start(list, number);
    long a[6];
    for (int i = 0; i < 6; ++i)
        a[i] = va_arg(list, long);
    va_end(list);
    if (number == SYS_openat2) {
        const struct open_how* how = (const struct open_how*)a[2];
        return openat((int)a[0], (const char*)a[1], (int)how->flags, (mode_t)how->mode);
    }
    static long (*next)(long, ...);
    if (next == 0)
        next = (long (*)(long, ...))dlsym(RTLD_NEXT, "syscall");
    return next(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}
EOF
cc -O2 -shared -fPIC -o "$scratch/openat2_shim.so" "$scratch/openat2_shim.c" -ldl
shim=$scratch/openat2_shim.so

# The map tools benchmark's content root, made by its own code.
python3 - "$here" "$root" "$after/tools/tolm/tolm" << 'EOF'
import sys
sys.path.insert(0, sys.argv[1])
import map_tools_bench
map_tools_bench.build_content(sys.argv[2], sys.argv[3])
EOF

figures=$scratch/figures.txt # lines of "name side value"
: > "$figures"

callgrind() { # profile command...
    local profile=$1
    shift
    env LD_PRELOAD="$shim" valgrind --tool=callgrind --dump-instr=no \
        --callgrind-out-file="$profile" "$@" > "$profile.log" 2>&1 ||
        { echo "failed: $* (see $profile.log)" >&2; tail -20 "$profile.log" >&2; exit 1; }
}

ops=("render:map render bench.temf $root/out/ours.png"
     "check:map check bench.temf"
     "export-tmx:map export-tmx bench.temf $root/out/ours.tmx")
for op in "${ops[@]}"; do
    name=${op%%:*}
    read -r -a arguments <<< "${op#*:}"
    for side in before after; do
        tolm=${!side}/tools/tolm/tolm
        rm -rf "$root/out"
        mkdir "$root/out"
        echo "callgrind: tolm map $name ($side)" >&2
        profile=$scratch/tolm-$name.$side.out
        QT_QPA_PLATFORM=offscreen callgrind "$profile" "$tolm" --root "$root" "${arguments[@]}"
        read -r total ours < <(python3 "$summary" run "$profile" "$tolm")
        echo "tolm-$name $side $total" >> "$figures"
        echo "tolm-$name-ours $side $ours" >> "$figures"
    done
done

editor_bench() { # side filter [extra arguments...] (a command before the bench: PREFIX)
    local side=$1 filter=$2
    shift 2
    QT_QPA_PLATFORM=xcb LP_NUM_THREADS=2 xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
        "${prefix[@]}" "${!side}/bench/map_editor/map_editor_bench" --benchmark_filter="$filter" "$@"
}

pass_function="editorPass(MainWindow&, TileMap&, TileMap&)"
for size in 640 1; do
    for side in before after; do
        echo "callgrind: BM_Pass/$size ($side)" >&2
        profile=$scratch/pass-$size.$side.out
        prefix=(env LD_PRELOAD="$shim" valgrind --tool=callgrind --dump-instr=no
                --callgrind-out-file="$profile" "--dump-before=$pass_function"
                "--dump-after=$pass_function")
        editor_bench "$side" "^BM_Pass/$size/" --benchmark_repetitions="$repetitions" \
            > "$profile.log" 2>&1 ||
            { echo "failed: BM_Pass/$size $side (see $profile.log)" >&2; tail -20 "$profile.log" >&2; exit 1; }
        read -r total ours count big big_ours small small_ours < <(python3 "$summary" passes \
            "$profile" "${!side}/bench/map_editor/map_editor_bench" 2)
        {
            echo "pass-$size-big $side $big"
            echo "pass-$size-big-ours $side $big_ours"
            echo "pass-$size-small $side $small"
            echo "pass-$size-small-ours $side $small_ours"
            echo "pass-$size-process $side $total"
            echo "pass-$size-process-ours $side $ours"
            echo "pass-$size-count $side $count"
        } >> "$figures"
        [[ $keep == 1 ]] || rm -f "$profile".*[0-9] # a dump per pass: many
    done
done
prefix=()

echo
python3 "$summary" table "$figures"

if [[ $wall_runs -gt 0 ]]; then
    echo
    echo "Wall time, $wall_runs alternating runs (load average now: $(cut -d' ' -f1-3 /proc/loadavg))"
    python3 "$here/map_tools_bench.py" --tolm "$after/tools/tolm/tolm" \
        --baseline "$before/tools/tolm/tolm" --runs "$wall_runs"
    echo
    : > "$scratch/pass-wall.txt"
    for ((run = 0; run < wall_runs; ++run)); do
        sides=(before after)
        ((run % 2 == 0)) || sides=(after before)
        for side in "${sides[@]}"; do
            editor_bench "$side" '^BM_Pass/' --benchmark_format=json 2> /dev/null |
                python3 -c '
import json, sys
for b in json.load(sys.stdin)["benchmarks"]:
    print(sys.argv[1], b["name"].split("/min_time")[0], b["big_us"], b["small_us"])
' "$side" >> "$scratch/pass-wall.txt"
        done
    done
    python3 - "$scratch/pass-wall.txt" << 'EOF'
import statistics, sys
values = {}
for line in open(sys.argv[1]):
    side, name, big, small = line.split()
    values.setdefault((name, side), []).append((float(big), float(small)))
print(f"{'editor pass, median us':24} {'big before':>11} {'big after':>10} {'ratio':>6} "
      f"{'small before':>13} {'small after':>12} {'ratio':>6}")
for name in sorted({n for n, _ in values}):
    b = values[(name, "before")]
    a = values[(name, "after")]
    bb, ab = (statistics.median(x[0] for x in v) for v in (b, a))
    bs, as_ = (statistics.median(x[1] for x in v) for v in (b, a))
    print(f"{name:24} {bb:11.0f} {ab:10.0f} {ab / bb:6.3f} {bs:13.0f} {as_:12.0f} {as_ / bs:6.3f}")
EOF
    echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
fi
