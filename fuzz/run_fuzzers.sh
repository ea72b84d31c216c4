#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs each of them
# for a set time from its seed corpus in fuzz/corpus/<target>.
#
#   bash fuzz/run_fuzzers.sh [-t SECONDS] [-b BUILD_DIR] [TARGET...]
#
# SECONDS per target (default 60), BUILD_DIR default build-fuzz, targets
# default: all. What a run adds to a corpus stays in BUILD_DIR/corpus/<target>
# (the next run goes on from there; the seeds in the repository stay small).
# A crash, a sanitizer report, a leak or a timeout leaves its input in
# BUILD_DIR/findings/<target>/ and makes the script exit 1 after every target
# has run. One summary line per target: runs, executions per second, edges.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=60
build=build-fuzz
while getopts "t:b:" option; do
    case $option in
    t) seconds=$OPTARG ;;
    b) build=$OPTARG ;;
    *) echo "usage: $0 [-t SECONDS] [-b BUILD_DIR] [TARGET...]" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DTOLM_FUZZ=ON -DTOLM_BUILD_TESTS=OFF \
    -DTOLM_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Fuzz >/dev/null

# Every target with seeds that this build defines (a target whose library is
# not part of the tree yet is left out).
defined=$(cmake --build "$build" --target help 2>/dev/null || true)
all=()
for seeds in fuzz/corpus/*/; do
    target=$(basename "$seeds")
    grep -q "^$target: " <<<"$defined" && all+=("$target")
done
targets=("$@")
if [[ $# -eq 0 ]]; then targets=("${all[@]}"); fi
cmake --build "$build" --target "${targets[@]}"

failed=0
summary=()
for target in "${targets[@]}"; do
    corpus=$build/corpus/$target
    findings=$build/findings/$target
    mkdir -p "$corpus" "$findings"
    log=$build/findings/$target.log
    status=0
    # -close_fd_mask=1: the readers under test print nothing worth keeping
    # on standard output. Findings keep their input through -artifact_prefix.
    # -timeout=60: an input that hangs is a finding, but a shared machine can
    # stall any single run for seconds.
    "$build/fuzz/$target" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2560 \
        -print_final_stats=1 -close_fd_mask=1 -artifact_prefix="$findings/" \
        "$corpus" "fuzz/corpus/$target" >"$log" 2>&1 || status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    edges=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
    line="$target: ${runs:-?} runs, ${speed:-?} exec/s, ${edges:-?} edges"
    if [[ $status -ne 0 ]]; then
        failed=1
        line+=", FINDING (see $log and $findings/)"
        grep -m 20 -E 'ERROR|SUMMARY|runtime error|Test unit written' "$log" >&2 || true
    fi
    summary+=("$line")
done
printf '%s\n' "${summary[@]}"
exit $failed
