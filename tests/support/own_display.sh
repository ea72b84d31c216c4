#!/usr/bin/env bash
# Runs one test command on an X server of its own and stops the server after it.
#
# usage: own_display.sh COMMAND [ARGUMENT...]
#
# Every test that opens windows runs through this (CTest's launcher for the GUI
# test binaries, see tests/CMakeLists.txt): two tests running side by side on
# one display would share one pointer, one keyboard focus and one window stack,
# so one test's windows could take the other's input or expose over it.
#
# Xvfb picks a free display number itself (-displayfd), so tests started at the
# same moment never race for one. -noreset: the server would otherwise reset
# whenever its last client leaves and refuse a client that comes during the
# reset. The command's exit code is passed on; the server's end is waited for,
# so nothing of it outlives the test.
set -uo pipefail

if (($# == 0)); then
    echo "usage: $0 COMMAND [ARGUMENT...]" >&2
    exit 2
fi
if ! command -v Xvfb >/dev/null; then
    echo "own_display.sh: Xvfb is not installed (build.sh installs it)" >&2
    exit 1
fi

server_log=$(mktemp "${TMPDIR:-/tmp}/own_display.XXXXXX")
coproc XVFB { exec Xvfb -displayfd 1 -screen 0 1280x1024x24 -noreset -nolisten tcp 2>"$server_log"; }
server_pid=$XVFB_PID
command_pid=

stop_server() {
    kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
    rm -f "$server_log"
}
on_signal() {
    [[ -n $command_pid ]] && kill -TERM "$command_pid" 2>/dev/null
    stop_server
    exit 143
}
trap on_signal INT TERM HUP

display_number=
if ! read -r -t 60 display_number <&"${XVFB[0]}" || [[ ! $display_number =~ ^[0-9]+$ ]]; then
    echo "own_display.sh: Xvfb did not start:" >&2
    cat "$server_log" >&2
    stop_server
    exit 1
fi

DISPLAY=:$display_number "$@" &
command_pid=$!
wait "$command_pid"
status=$?
# A signal that arrived during the wait runs on_signal, which exits; here the
# command ended by itself.
stop_server
exit "$status"
