#!/usr/bin/env bash
# What recording a stroke, and pushing it onto the undo stack, adds to
# painting, counted in instructions (callgrind), which unlike time does not
# depend on what else the machine runs. For each stroke shape (dabs per
# stroke), runs the program's --instructions mode under callgrind and prints
# the inclusive instruction counts of its paintStrokes (recording off),
# recordStrokes and pushStrokes functions, and their ratios to the first
# (stroke_bench has pushStrokes only: the editor records every stroke as a
# step; compare its count between two builds).
#
# usage: bench/map_editor/stroke_instructions.sh PROGRAM [DABS...]  (default 1 8)
#   PROGRAM: build-release/bench/map_editor/history_bench, or
#            build-release/bench/map_editor/stroke_bench (needs a display)
set -euo pipefail
program=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
shapes=("$@")
((${#shapes[@]})) || shapes=(1 8)
for d in "${shapes[@]}"; do
    valgrind --tool=callgrind --callgrind-out-file="$work/out" "$program" --instructions "$d" \
        >"$work/log" 2>&1 || { cat "$work/log"; exit 1; }
    grep -v -e '^==' -e '^--' -e 'XDG_RUNTIME_DIR' "$work/log" || true
    callgrind_annotate --inclusive=yes --threshold=100 "$work/out" 2>/dev/null |
        awk -v dabs="$d" '
            match($0, /(paint|record|push)Strokes\(/) {
                name = substr($0, RSTART, RLENGTH - 1)
                gsub(",", "", $1)
                count[name] = $1
            }
            END {
                if (!("pushStrokes" in count)) { print "no counts found"; exit 1 }
                if (!("paintStrokes" in count)) { # stroke_bench: every stroke is a step
                    printf "%d dabs: push %d\n", dabs, count["pushStrokes"]
                    exit 0
                }
                printf "%d dabs: off %d  record %d (x%.4f)  push %d (x%.4f)\n", dabs,
                       count["paintStrokes"],
                       count["recordStrokes"], count["recordStrokes"] / count["paintStrokes"],
                       count["pushStrokes"], count["pushStrokes"] / count["paintStrokes"]
            }'
done
