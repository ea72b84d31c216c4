#!/usr/bin/env bash
# tolm's bash completion against tolm's own help: the same commands at each
# level, the same options for each command, and completing a few command
# lines gives the expected words.
#
# usage: completion_check.sh TOLM COMPLETION_FILE DEMO_DIR
set -euo pipefail
export LC_ALL=C
tolm=$1 completion=$2 demo=$3
fail() { echo "FAILED: $*" >&2; exit 1; }
# Words (from arguments or standard input) sorted, on one line.
sorted() {
    if (($#)); then printf '%s\n' "$@"; else cat; fi | tr ' ' '\n' | grep -v '^$' | sort | paste -sd' ' -
}

# The subcommand names a help text lists, sorted, one line.
subcommands() {
    "$tolm" "$@" --help | awk '/^Subcommands:/ { on = 1; next } on && /^  [a-z]/ { print $1 }' | sorted
}
# The long options a help text lists (--help left out), sorted.
options() {
    "$tolm" "$@" --help | awk '/^Options:/ { on = 1; next } /^[A-Z]/ { on = 0 } on' |
        grep -oE '^ +(-[a-z],)?--[a-z-]+' | grep -oE -- '--[a-z-]+' | grep -vx -- --help | sorted
}

# Completes the words of a command line (the last one being completed) with
# the function the file defines; prints the words offered, sorted.
complete_line() {
    bash -c '
        _init_completion() { cur=${COMP_WORDS[COMP_CWORD]}; prev=${COMP_WORDS[COMP_CWORD-1]}
                             words=("${COMP_WORDS[@]}"); cword=$COMP_CWORD; }
        _filedir() { :; }
        complete() { :; }
        source "$1"; shift
        COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
        _tolm
        printf "%s\n" "${COMPREPLY[@]}" | sort | paste -sd" " -' _ "$completion" "$@"
}

top=$(subcommands)
[[ $(complete_line tolm "") == "$(sorted $top --help --root --version)" ]] ||
    fail "top level: tolm has: $top; completion offers: $(complete_line tolm "")"
for command in $top; do
    [[ $command == version ]] && continue
    if [[ -z $(subcommands "$command") ]]; then
        # A command of its own (ninja): its options.
        expected=$(sorted $(options "$command") --help)
        offered=$(complete_line tolm "$command" "-")
        [[ $offered == "$expected" ]] || fail "$command: tolm has: $expected; completion offers: $offered"
        continue
    fi
    expected=$(sorted $(subcommands "$command") --help)
    [[ $(complete_line tolm "$command" "") == "$expected" ]] ||
        fail "$command: tolm has: $expected; completion offers: $(complete_line tolm "$command" "")"
    for sub in $(subcommands "$command"); do
        expected=$(sorted $(options "$command" "$sub") --help)
        offered=$(complete_line tolm "$command" "$sub" "-")
        [[ $offered == "$expected" ]] || fail "$command $sub: tolm has: $expected; completion offers: $offered"
    done
done
[[ $(complete_line tolm --root /tmp map check --format "") == "json text" ]] || fail "--format values"
[[ $(complete_line tolm map render a.temf --renderer "") == "auto gl" ]] || fail "--renderer values"
# Map and script names come from the root's temf and tesf folders.
[[ $(complete_line tolm --root "$demo" map info "") == "demo.temf" ]] || fail "map names"
[[ $(complete_line tolm --root "$demo" script dump d) == "demo.tesf" ]] || fail "script names"
[[ $(complete_line tolm --root "$demo" map check demo.temf "") == "demo.temf" ]] || fail "map check names"
echo passed
