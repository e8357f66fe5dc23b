#!/bin/bash
# Runs a command on a virtual X display with auto-repeat on (repeats from 200 ms after a
# press, 30 a second) while every core is kept busy, as on a loaded machine. The command
# gets DISPLAY and QT_QPA_PLATFORM=xcb; its exit status is this script's.
#
#   busyxdisplay.sh <command> [<argument>...]
set -euo pipefail

scratch=$(mktemp -d)
xvfb_pid=""
load_pids=()
cleanup() {
    for pid in "${load_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    # Gone before the next display starts, which could otherwise reach this one.
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT

# -noreset: the server would otherwise start over whenever its last client leaves, and
# refuse the next one for a moment (a window manager started right after a check).
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$scratch/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$scratch/display" ] && break
    sleep 0.1
done
[ -s "$scratch/display" ] || { echo "FAIL: the virtual display did not start" >&2; exit 1; }
export DISPLAY=":$(cat "$scratch/display")"
export QT_QPA_PLATFORM=xcb
xset r on
xset r rate 200 30
xset q | grep -q 'auto repeat:  on' || { echo "FAIL: auto-repeat is not on: $(xset q)" >&2; exit 1; }

# Two busy loops per core; each ends by itself should this script be killed.
for _ in $(seq $((2 * $(nproc)))); do
    timeout 150 sh -c 'while :; do :; done' &
    load_pids+=($!)
done

"$@"
