#!/bin/bash
# The README's first use, followed as a new user follows it, on a busy machine with X
# auto-repeat on: the program started with no settings file, Starting Block chosen under
# "Input #2" in the real Configure dialog, the simulator's window started with
# `--types 0,1`, and in it `2` held, `1` pressed and `2` let go a quarter of a second later.
# The held `2` must reach the program as one press and one release, and the readout must
# open in lime on the screen. Runs under tests/common/busyxdisplay.sh.
#
#   firstuse.sh <directory holding kv330-vivido-vizid and kv330-sim>
set -euo pipefail

bin_dir=$(cd "$1" && pwd)
# shellcheck source=tests/endtoend/scripthelpers.sh
. "$(dirname "$0")/scripthelpers.sh"
begin_script

[ -n "${DISPLAY:-}" ] || fail "no display; run under busyxdisplay.sh"
start_window_manager

# Moves the pointer to $2,$3 in the client area of window $1 and clicks there.
click_at() {
    xdotool mousemove --sync --window "$1" "$2" "$3" click 1
}
# The id of the visible window whose title is $1, waiting up to ten seconds for it.
visible_window() {
    local id
    for _ in $(seq 100); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1) && [ -n "$id" ] && {
            echo "$id"
            return 0
        }
        sleep 0.1
    done
    fail "no window named $1"
}

# 1. Start the program: no settings file, so both inputs are touchpads.
launch_program
[ ! -e "$scratch/work/KV330Settings.ini" ] || fail "a settings file before the first start"

# 2. Configure: Starting Block under "Input #2", then Close.
xdotool windowactivate --sync "$main_window"
click_at "$main_window" 98 100
dialog=$(visible_window '^Input Configuration$')
xdotool windowactivate --sync "$dialog"
# The caption "Starting Block" in the right-hand group, and the Close button below.
click_at "$dialog" 420 119
click_at "$dialog" 306 504
wait_for 100 sh -c "! xdotool search --onlyvisible --name '^Input Configuration\$' >/dev/null 2>&1" \
    || fail "the Configure dialog did not close"

# 3. The simulator, named after the devices; its window gets the keys, as when clicked.
"$bin_dir/kv330-sim" --types 0,1 >"$scratch/sim.log" 2>&1 &
other_pids+=($!)
simulator=$(visible_window '^KV330 controller simulator$')
xdotool windowactivate --sync "$simulator"
wait_for 100 sh -c "[ \"\$(xdotool getactivewindow 2>/dev/null)\" = $simulator ]" \
    || fail "the simulator's window did not get the focus"

# The swimmer on the block for four seconds (the key repeats over 100 times), the touch,
# and the block left a quarter of a second later; one xdotool for all of it, so that no
# process start on the busy machine stretches that quarter. (The window connected to the
# program before it was shown.)
xdotool keydown 2 sleep 4 key 1 sleep 0.25 keyup 2

# 4. The verdict in the journal first, then on the screen.
wait_for 100 sh -c "grep -q ',differential,' $XDG_DATA_HOME/*/journal-*.csv" \
    || fail "no differential in the journal; controller edges: $(journal_edges controller)"
# Time for any further edge or differential to be written.
sleep 1
[ "$(edge_count controller Up2)" -eq 1 ] || fail "holding 2 gave $(edge_count controller Up2) releases: $(journal_edges controller)"
[ "$(edge_count controller Down2)" -eq 1 ] || fail "holding 2 gave $(edge_count controller Down2) presses: $(journal_edges controller)"
[ "$(journal_edges controller)" = "Down2 Down1 Up1 Up2 " ] \
    || fail "controller edges in the journal: $(journal_edges controller)"
differentials=$(journal_records differential input1_type input2_type d size verdict readout_text)
[ "$(wc -l <<<"$differentials")" -eq 1 ] \
    || fail "more than one differential for one takeover: $differentials"
IFS=, read -r type1 type2 d size verdict text <<<"$differentials"
[ "$type1,$type2" = "Touchpad,Starting Block" ] \
    || fail "the Configure dialog did not take: pair $type1,$type2"
[ "$size,$verdict" = "shown,Acceptable" ] \
    || fail "takeover judged $verdict ($size, $text, d = $d): $(journal_edges controller)"
# About a quarter of a second; the simulator's turns come late on a busy machine.
awk -v d="$d" 'BEGIN { exit !(d >= 0.2 && d <= 1.5) }' || fail "d = $d, not about 0.25"

# The readout, where the window manager put it: a pixel of its bottom strip, which takes
# the verdict's colour, as a monitor shows it.
readout=$(visible_window '^Differential$')
read -r frame_x frame_y _ frame_h <<<"$(outer_frame "$readout")"
pixel_x=$((frame_x + 10))
pixel_y=$((frame_y + frame_h - 10))
on_screen() {
    xwd -root -silent | convert xwd:- -crop "1x1+$pixel_x+$pixel_y" -depth 8 txt:- \
        | tail -n 1 | grep -o '#[0-9A-F]\{6\}'
}
colour=$(on_screen)
deadline=$((SECONDS + 10))
while [ "$colour" != '#00FF00' ] && [ "$SECONDS" -lt "$deadline" ]; do
    sleep 0.2
    colour=$(on_screen)
done
if [ "$colour" != '#00FF00' ]; then
    # Tell a readout that is lime in its own image but not on the screen apart.
    read -r client_x client_y _ <<<"$(window_area "$readout")"
    own=$(xwd -id "$readout" -silent \
        | convert xwd:- -crop "1x1+$((pixel_x - client_x))+$((pixel_y - client_y))" -depth 8 txt:- \
        | tail -n 1 | grep -o '#[0-9A-F]\{6\}')
    fail "the readout ($text, $verdict) is $colour on the screen at $pixel_x,$pixel_y, its own" \
        "image $own there"
fi

echo "first use on a busy machine: one press and one release of input 2, readout $text lime"
