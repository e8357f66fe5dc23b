#!/bin/bash
# First showings judged on the screen. What the program drew into a window (its own image,
# `xwd -id`) must be what the screen shows at the same place (a capture of the root window,
# `xwd -root`, what a monitor shows): for the first readout after each of many fresh starts,
# without and with a window manager, and for the first showing of every other window of the
# program. Runs under tests/common/busyxdisplay.sh, on a loaded machine.
#
#   firstshowing.sh <directory holding kv330-vivido-vizid> [fresh starts of each kind, 20]
set -euo pipefail

bin_dir=$(cd "$1" && pwd)
starts=${2:-20}

# shellcheck source=tests/endtoend/scripthelpers.sh
. "$(dirname "$0")/scripthelpers.sh"
[ -n "${DISPLAY:-}" ] || fail "no display; run under busyxdisplay.sh"
begin_script

# Whether the screen shows the window's own image over its whole client area. The window's
# image is taken before and after the screen; a window that changed meanwhile (the demo, a
# blinking text cursor, which can also blink off and on again during the captures) is taken
# again.
screen_shows() {
    local window=$1 x y w h differing
    rm -f "$scratch/why"
    for _ in $(seq 12); do
        read -r x y w h < <(window_area "$window")
        xwd -silent -id "$window" >"$scratch/own-before.xwd"
        xwd -silent -root >"$scratch/screen.xwd"
        xwd -silent -id "$window" >"$scratch/own.xwd"
        cmp -s "$scratch/own-before.xwd" "$scratch/own.xwd" || continue
        differing=$(compare -metric AE "xwd:$scratch/own.xwd" \
            "xwd:$scratch/screen.xwd[${w}x${h}+${x}+${y}]" null: 2>&1 || true)
        [ "$differing" = 0 ] && return 0
        echo "$differing of ${w}x${h} pixels differ on the screen" >"$scratch/why"
        # A pause of varying length: on a slow machine the three captures can take as long as
        # a text cursor's blink, and a fixed pause would keep catching it at the same phase.
        sleep "0.$((RANDOM % 4 + 1))"
    done
    [ -s "$scratch/why" ] || echo "the window kept changing" >"$scratch/why"
    return 1
}

# Waits for a visible window whose title matches $1 and prints its id.
window_titled() {
    local id=""
    for _ in $(seq 100); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -n 1) || true
        [ -n "$id" ] && break
        sleep 0.1
    done
    [ -n "$id" ] || fail "no window titled $1 appeared"
    echo "$id"
}

# Checks a window's first showing on the screen, after its contents settled.
check_on_screen() {
    local name=$1 window=$2
    sleep 0.3
    screen_shows "$window" || fail "$name: the screen does not show what the window drew ($(cat "$scratch/why"))"
}

# A fresh start with no settings file, a takeover on the keys (A, then B 0.25 s later), and
# the first readout judged on the screen. $1 says which try this is.
first_readout() {
    rm -rf "$scratch/work" "$scratch/data"
    launch_program
    xdotool windowfocus --sync "$main_window"
    sleep 0.3
    xdotool keydown a
    sleep 0.25
    xdotool keydown b
    sleep 0.05
    xdotool keyup a keyup b
    local readout
    readout=$(window_titled '^Differential$')
    wait_for 30 sh -c "xwd -silent -id $readout | convert xwd:- -crop 1x1+3+3 -depth 8 txt:- | grep -q '#00FF00'" \
        || fail "$1: the readout did not draw its lime"
    screen_shows "$readout" || fail "$1: the screen does not show the lime readout ($(cat "$scratch/why"))"
    kill "$program_pid"
    wait "$program_pid" 2>/dev/null || true
    program_pid=""
}

for try in $(seq "$starts"); do
    first_readout "start $try without a window manager"
done
start_window_manager
for try in $(seq "$starts"); do
    first_readout "start $try under the window manager"
done

# Every other window's first showing, under the window manager, one at a time.
rm -rf "$scratch/work" "$scratch/data"
launch_program
check_on_screen "main window" "$main_window"
xdotool windowactivate --sync "$main_window"

xdotool key F1
shortcuts=$(window_titled '^Keyboard Shortcuts$')
check_on_screen "keys window" "$shortcuts"
xdotool windowactivate --sync "$shortcuts" key Escape

for key_and_title in "alt+l:^LogForm$" "alt+t:^Exchange Timeline$"; do
    xdotool windowactivate --sync "$main_window"
    xdotool key "${key_and_title%%:*}"
    window=$(window_titled "${key_and_title#*:}")
    check_on_screen "${key_and_title#*:}" "$window"
    wmctrl -i -c "$window"
done

xdotool windowactivate --sync "$main_window"
xdotool mousemove --window "$main_window" 98 100 click 1
configure=$(window_titled '^Input Configuration$')
check_on_screen "configuration dialog" "$configure"
xdotool windowactivate --sync "$configure" key Escape

xdotool windowactivate --sync "$main_window"
xdotool key alt+h
history=$(window_titled '^History$')
check_on_screen "History" "$history"
# The measurement filter's drop-down list: a window of its own, without a title.
before=$(xdotool search --onlyvisible --classname kv330-vivido-vizid | sort)
xdotool windowactivate --sync "$history"
xdotool key alt+m F4
drop_down=""
for _ in $(seq 50); do
    drop_down=$(comm -13 <(echo "$before") \
        <(xdotool search --onlyvisible --classname kv330-vivido-vizid | sort) | head -n 1)
    [ -n "$drop_down" ] && break
    sleep 0.1
done
[ -n "$drop_down" ] || fail "the measurement filter's list did not open"
check_on_screen "drop-down list" "$drop_down"
xdotool key Escape

for key_and_title in "alt+c:^Export CSV$" "alt+p:^Export PDF heat report$" "alt+r:^Print heat report$"; do
    xdotool windowactivate --sync "$history"
    xdotool key "${key_and_title%%:*}"
    window=$(window_titled "${key_and_title#*:}")
    check_on_screen "${key_and_title#*:}" "$window"
    xdotool windowactivate --sync "$window" key Escape
    wait_for 50 sh -c "! xdotool search --onlyvisible --name '${key_and_title#*:}' >/dev/null"
done
wmctrl -i -c "$history"

# The error box on exit: the settings file cannot be written into a write-protected folder.
chmod a-w "$scratch/work"
xdotool windowactivate --sync "$main_window"
xdotool key ctrl+q
error_box=$(window_titled '^KV330 Vivido Vizid$')
check_on_screen "error box on exit" "$error_box"
chmod u+w "$scratch/work"
echo "PASS: first showings on the screen: $starts fresh readouts without and $starts with a window manager, and every window"
