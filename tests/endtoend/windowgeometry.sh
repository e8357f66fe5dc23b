#!/bin/bash
# Window geometry under a reparenting window manager. The places stored in the settings file
# are the outer frames': the main window keeps its frame and its saved values over start and
# close; the readout gets exactly its remembered outer bounds on every first showing, however
# late the window manager frames it; a title bar that would lie off the screen is brought
# back, a partly visible one is not; the log window opens on the screen; behind a thick frame
# the readout's digits fit its client area; and at a scale factor of 2 and at a font DPI of
# 144 every window opens with its title bar on the screen.
#
#   windowgeometry.sh <directory holding kv330-vivido-vizid>
set -euo pipefail

bin_dir=$(cd "$1" && pwd)
scratch=$(mktemp -d)
xvfb_pid=""
wm_pid=""
program_pid=""
load_pids=()
cleanup() {
    if [ -n "$program_pid" ]; then
        kill "$program_pid" 2>/dev/null || true
        wait "$program_pid" 2>/dev/null || true
    fi
    for pid in "${load_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    [ -n "$wm_pid" ] && kill -CONT "$wm_pid" 2>/dev/null || true
    stop_display
    rm -rf "$scratch"
}
trap cleanup EXIT

# shellcheck source=tests/endtoend/scripthelpers.sh
. "$(dirname "$0")/scripthelpers.sh"

start_display
mkdir -p "$scratch/work"

settings() {
    printf '%b' "$1" >"$scratch/work/KV330Settings.ini"
}
frame_is() {
    [ "$(outer_frame "$1")" = "$2" ]
}
# Whether the frame's top left corner is at "$2".
frame_at() {
    [ "$(outer_frame "$1" | cut -d ' ' -f 1,2)" = "$2" ]
}
# The whole height of the title bar (20 pixels here) within the screen, and some of its width.
title_bar_on_screen() {
    local x y w h
    read -r x y w h <<<"$(outer_frame "$1")"
    [ "$y" -ge 0 ] && [ $((y + 20)) -le 1024 ] && [ "$x" -lt 1280 ] && [ $((x + w)) -gt 0 ]
}
# Closes the main window by its close box, through the window manager.
close_program() {
    wmctrl -i -c "$main_window"
    wait_for 100 sh -c "! kill -0 $program_pid 2>/dev/null" || fail "the program did not end"
    wait "$program_pid" || fail "the program ended with status $?"
    program_pid=""
}
# Clicks the main window at the design position $1,$2 of its client area, scaled by $3. No
# --sync: it waits many seconds for a move to a place where the pointer already is, and the
# click follows the move in order anyway.
click_main() {
    xdotool mousemove --window "$main_window" "$(awk -v v="$1" -v s="$3" 'BEGIN { print int(v * s) }')" \
        "$(awk -v v="$2" -v s="$3" 'BEGIN { print int(v * s) }')" click 1
}
# The id of the visible window named $1, waiting up to ten seconds for it.
visible_window() {
    local id
    for _ in $(seq 100); do
        id=$(xdotool search --onlyvisible --name "$1" | head -n 1) && [ -n "$id" ] && {
            echo "$id"
            return 0
        }
        sleep 0.1
    done
    fail "no window named $1; visible: $(xdotool search --onlyvisible --name . getwindowname %@ \
        2>/dev/null | tr '\n' ',')$(kill -0 "$program_pid" 2>/dev/null || echo ' the program has ended')"
}
# Shows the readout with the "Display" button at scale $1; sets readout_window.
show_readout() {
    xdotool windowactivate --sync "$main_window"
    click_main 98 44 "$1"
    readout_window=$(visible_window '^Differential$')
}
# Width of the digits in the readout's label box, which lies 8 pixels into the client area
# and is $1 pixels wide and $2 high.
digits_width() {
    local x y
    read -r x y _ <<<"$(window_area "$readout_window")"
    xwd -root -silent \
        | convert xwd:- -crop "$1x$2+$((x + 8))+$((y + 8))" +repage -trim -format '%w' info:
}
# Whether the digits in that box are fitted to it: "8.88" narrower than the box by less than
# one point's step.
digits_fitted() {
    local width
    width=$(digits_width "$1" "$2")
    [ "$width" -gt 400 ] && [ "$width" -le "$1" ]
}
start_load() {
    for _ in $(seq $((2 * $(nproc)))); do
        timeout 60 sh -c 'while :; do :; done' &
        load_pids+=($!)
    done
}
stop_load() {
    for pid in "${load_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    load_pids=()
}

# The main window over five starts and closes: the frame where it was stored, and stored again
# as it stands.
settings '[Form]\nLeft=100\nTop=100\n'
first_frame=""
for cycle in 1 2 3 4 5; do
    launch_program
    wait_for 50 frame_at "$main_window" "100 100" \
        || fail "start $cycle: the main window's frame is at $(outer_frame "$main_window")"
    frame=$(outer_frame "$main_window")
    first_frame=${first_frame:-$frame}
    [ "$frame" = "$first_frame" ] || fail "start $cycle: frame $frame, first $first_frame"
    close_program
    [ "$(setting Form Left),$(setting Form Top)" = "100,100" ] \
        || fail "start $cycle saved Left=$(setting Form Left) Top=$(setting Form Top)"
done

# Without a settings file the main window's frame opens at the top left corner.
rm "$scratch/work/KV330Settings.ini"
launch_program
wait_for 50 frame_at "$main_window" "0 0" \
    || fail "without settings the main window's frame is at $(outer_frame "$main_window")"
close_program
[ "$(setting Form Left),$(setting Form Top)" = "0,0" ] || fail "saved $(cat KV330Settings.ini)"

# Five fresh first showings of the readout: exactly the remembered outer bounds, the digits
# fitted to them. The window manager frames the window at once (1, 2), only after the bounds
# were due (3, 4: it is held for half a second), and on a busy machine (5).
for showing in 1 2 3 4 5; do
    settings '[Form]\nLeft=0\nTop=0\n[Display]\nSLeft=300\nSTop=200\nSWidth=500\nSHeight=350\n'
    if [ "$showing" = 5 ]; then
        start_load
    fi
    launch_program
    wait_for 50 frame_at "$main_window" "0 0" || fail "the main window is at $(outer_frame "$main_window")"
    if [ "$showing" = 3 ] || [ "$showing" = 4 ]; then
        xdotool windowactivate --sync "$main_window"
        kill -STOP "$wm_pid"
        click_main 98 44 1
        sleep 0.5
        kill -CONT "$wm_pid"
        readout_window=$(visible_window '^Differential$')
    else
        show_readout 1
    fi
    wait_for 50 frame_is "$readout_window" "300 200 500 350" \
        || fail "showing $showing: the readout's frame is $(outer_frame "$readout_window")"
    # The window refits its digits once it has its bounds; then it still has them. It
    # remembers every later move or size of its frame, so what it saves on close shows any.
    wait_for 50 digits_fitted 476 276 \
        || fail "showing $showing: the digits are $(digits_width 476 276) pixels wide in a 476-pixel box"
    frame_is "$readout_window" "300 200 500 350" \
        || fail "showing $showing: the readout's frame moved to $(outer_frame "$readout_window")"
    close_program
    stop_load
    saved="$(setting Display SLeft) $(setting Display STop) $(setting Display SWidth) $(setting Display SHeight)"
    [ "$saved" = "300 200 500 350" ] || fail "showing $showing saved the readout as $saved"
done

# A stored place whose title bar lies partly on the screen stays, negative as it is.
settings '[Form]\nLeft=-300\nTop=-5\n'
launch_program
wait_for 50 frame_at "$main_window" "-300 -5" \
    || fail "the main window's frame is at $(outer_frame "$main_window"), not -300,-5"
close_program
[ "$(setting Form Left),$(setting Form Top)" = "-300,-5" ] \
    || fail "the main window was saved at $(setting Form Left),$(setting Form Top)"

# A readout stored where its title bar lies off the screen is brought back onto it.
settings '[Display]\nSLeft=5000\nSTop=5000\nSWidth=400\nSHeight=300\n'
launch_program
wait_for 50 frame_at "$main_window" "0 0" || fail "the main window is at $(outer_frame "$main_window")"
show_readout 1
wait_for 50 frame_is "$readout_window" "880 724 400 300" \
    || fail "the readout stored at 5000,5000 has its frame at $(outer_frame "$readout_window")"
close_program
[ "$(setting Display SLeft),$(setting Display STop)" = "880,724" ] \
    || fail "the readout brought back was saved at $(setting Display SLeft),$(setting Display STop)"

# The log window over a main window at the top of the screen: its frame opens on the screen.
settings '[Form]\nLeft=0\nTop=0\n'
launch_program
xdotool windowfocus --sync "$main_window"
xdotool key alt+l
log_window=$(visible_window '^LogForm$')
sleep 0.5
read -r x y w _ <<<"$(outer_frame "$log_window")"
[ "$y" = 0 ] && [ "$x" -ge 0 ] && [ $((x + w)) -le 1280 ] \
    || fail "the log window's frame is at $(outer_frame "$log_window")"
close_program

# A thick frame of known size, 30 pixels on every side besides the title bar: the readout's
# remembered 400 x 300 outer frame leaves a client area 60 pixels narrower, and the digits,
# which a box sized from the outer frame would cut off at its right edge, fit into it. The
# strips right of and below the label box (8 pixels, up to the panel) show the background
# only; the box shows the digits.
kill "$wm_pid"
wait "$wm_pid" 2>/dev/null || true
xprop -root -remove _NET_SUPPORTING_WM_CHECK
mkdir -p "$scratch/wm/themes/Thick/openbox-3"
sed 's/^border\.width:.*/border.width: 30/' /usr/share/themes/Clearlooks/openbox-3/themerc \
    >"$scratch/wm/themes/Thick/openbox-3/themerc"
sed 's|<name>Clearlooks</name>|<name>Thick</name>|' /etc/xdg/openbox/rc.xml >"$scratch/wm/thick.xml"
start_window_manager --config-file "$scratch/wm/thick.xml"
settings '[Form]\nLeft=0\nTop=0\n[Display]\nSLeft=500\nSTop=300\nSWidth=400\nSHeight=300\n'
launch_program
show_readout 1
wait_for 50 frame_is "$readout_window" "500 300 400 300" \
    || fail "thick frame: the readout's frame is $(outer_frame "$readout_window")"
read -r x y w h <<<"$(window_area "$readout_window")"
[ "$w" = 340 ] || fail "thick frame: the readout's client area is ${w}x$h, not 340 wide"
colours() {
    convert "xwd:$scratch/thick.xwd[$1]" -format '%k' info:
}
box_width=$((w - 16))
box_height=$((h - 50 - 16))
# The window refits its digits once it has its bounds: a look at the screen until they show
# in the box and not beside it, then each part judged on the last look.
thick_digits_fitted() {
    xwd -root -silent >"$scratch/thick.xwd"
    [ "$(colours "8x$((h - 50))+$((x + w - 8))+$y")" = 1 ] \
        && [ "$(colours "${box_width}x8+$((x + 8))+$((y + 8 + box_height))")" = 1 ] \
        && [ "$(colours "${box_width}x${box_height}+$((x + 8))+$((y + 8))")" -gt 1 ]
}
wait_for 50 thick_digits_fitted || true
[ "$(colours "8x$((h - 50))+$((x + w - 8))+$y")" = 1 ] \
    || fail "thick frame: the digits reach the right edge of the client area"
[ "$(colours "${box_width}x8+$((x + 8))+$((y + 8 + box_height))")" = 1 ] \
    || fail "thick frame: the digits reach down to the panel"
[ "$(colours "${box_width}x${box_height}+$((x + 8))+$((y + 8))")" -gt 1 ] \
    || fail "thick frame: no digits in the label box"
close_program
kill "$wm_pid"
wait "$wm_pid" 2>/dev/null || true
xprop -root -remove _NET_SUPPORTING_WM_CHECK
start_window_manager

# Other scale factors: every window opens with its title bar on the screen.
for scale in factor dpi; do
    rm -f "$scratch/work/KV330Settings.ini"
    if [ "$scale" = factor ]; then
        export QT_SCALE_FACTOR=2
        ratio=2
    else
        unset QT_SCALE_FACTOR
        echo 'Xft.dpi: 144' | xrdb -merge
        ratio=1.5
    fi
    launch_program
    sleep 0.5
    title_bar_on_screen "$main_window" \
        || fail "$scale: the main window's frame is at $(outer_frame "$main_window")"
    # The modal dialog first, then the log window, then the readout, which stays on top.
    xdotool windowactivate --sync "$main_window"
    click_main 98 100 "$ratio"
    dialog=$(visible_window '^Input Configuration$')
    sleep 0.5
    title_bar_on_screen "$dialog" \
        || fail "$scale: the configuration dialog's frame is at $(outer_frame "$dialog")"
    wmctrl -i -c "$dialog"
    wait_for 50 sh -c "! xdotool search --onlyvisible --name '^Input Configuration\$' >/dev/null" \
        || fail "$scale: the configuration dialog did not close"
    xdotool windowfocus --sync "$main_window"
    xdotool key alt+l
    log_window=$(visible_window '^LogForm$')
    sleep 0.5
    title_bar_on_screen "$log_window" \
        || fail "$scale: the log window's frame is at $(outer_frame "$log_window")"
    xdotool windowfocus --sync "$main_window"
    xdotool key alt+l
    wait_for 50 sh -c "! xdotool search --onlyvisible --name '^LogForm\$' >/dev/null" \
        || fail "$scale: the log window did not hide"
    show_readout "$ratio"
    sleep 0.5
    title_bar_on_screen "$readout_window" \
        || fail "$scale: the readout's frame is at $(outer_frame "$readout_window")"
    close_program
done
unset QT_SCALE_FACTOR
xrdb -remove

echo "window geometry: main window kept at 100,100 over 5 starts, 5 readout showings exact, off-screen places brought back, log on screen, digits inside a thick frame, title bars on screen at scale 2 and 144 dpi"
