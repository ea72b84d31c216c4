#!/usr/bin/env bash
# Runs the GUI and end-to-end tests N times while two CPU-bound processes
# compete for the processor, and prints how many runs passed. Not part of the
# test command: it shows whether the gate holds on a machine as busy as the
# ones it runs on.
#
# usage: tests/run_under_load.sh [-n N] [-b BUILD_DIR] [-L LABELS]
#   N          runs (default 30)
#   BUILD_DIR  a configured and built test build (default build-test)
#   LABELS     ctest label regex of the tests of one run (default
#              'gui|end_to_end': the window tests and the end-to-end tests;
#              -L end_to_end for those alone)
# Each run is one ctest -j 2, as build.sh runs it. Each run's ctest output goes to BUILD_DIR/under_load/run-K.log.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=30
build=build-test
labels='gui|end_to_end'
while getopts "n:b:L:" option; do
    case $option in
    n) runs=$OPTARG ;;
    b) build=$OPTARG ;;
    L) labels=$OPTARG ;;
    *) echo "usage: $0 [-n N] [-b BUILD_DIR] [-L LABELS]" >&2; exit 2 ;;
    esac
done
[[ -f $build/CTestTestfile.cmake ]] || { echo "no test build in $build (see build.sh)" >&2; exit 2; }

export LSAN_OPTIONS="suppressions=$PWD/tests/support/lsan.supp:print_suppressions=0"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export QT_QPA_PLATFORM=xcb

# Two busy loops, stopped however the script ends.
load=()
for _ in 1 2; do
    (while :; do :; done) &
    load+=($!)
done
trap 'kill "${load[@]}" 2>/dev/null || true' EXIT
trap 'exit 130' INT TERM

logs=$build/under_load
mkdir -p "$logs"
passed=0
for ((run = 1; run <= runs; ++run)); do
    if env -u DISPLAY ctest --test-dir "$build" -L "$labels" -j 2 --output-on-failure --timeout 600 \
        >"$logs/run-$run.log" 2>&1; then
        passed=$((passed + 1))
        echo "run $run: passed"
    else
        echo "run $run: FAILED: $(grep -E '^ *[0-9]+ - ' "$logs/run-$run.log" | tr -s ' ' | tr '\n' ';') see $logs/run-$run.log"
    fi
done
echo "$passed of $runs runs passed under load (labels '$labels', two CPU-bound processes competing)"
((passed == runs))
