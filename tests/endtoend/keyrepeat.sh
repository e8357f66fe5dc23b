#!/bin/bash
# Held keys on a busy machine: the real program on a display with X auto-repeat on, keys A
# and B held through the X test extension. Each hold must record many presses and exactly
# one release, at the release, in the journal and on the readout. Runs under
# tests/common/busyxdisplay.sh.
#
#   keyrepeat.sh <directory holding kv330-vivido-vizid>
set -euo pipefail

bin_dir=$(cd "$1" && pwd)
scratch=$(mktemp -d)
program_pid=""
wm_pid=""
cleanup() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
    stop_display
    rm -rf "$scratch"
}
trap cleanup EXIT

# shellcheck source=tests/endtoend/scripthelpers.sh
. "$(dirname "$0")/scripthelpers.sh"

[ -n "${DISPLAY:-}" ] || fail "no display; run under busyxdisplay.sh"
start_window_manager

# Starting block on input 1 (key A), start system on input 2 (key B): d is the block's
# release minus the start.
start_program 1 2
xdotool mousemove --sync 300 40
xdotool windowfocus --sync "$main_window"

journal() {
    cat "$XDG_DATA_HOME"/*/journal-*.csv 2>/dev/null
}
# The keyboard events in the journal, in order, as "Down1 Down1 ... Up1 ".
key_edges() {
    journal | awk -F, '$2 == "event" && $7 == "keyboard" { printf "%s%s ", $4, $3 }'
}
# How many of one kind, e.g. Up1.
count() {
    key_edges | tr ' ' '\n' | grep -c "^$1\$" || true
}

# The start: the swimmer on the block (A held), the start signal (B), the block left
# 150 ms later.
xdotool keydown a
sleep 1
xdotool keydown b
xdotool keyup b
sleep 0.15
xdotool keyup a
wait_for 100 sh -c "grep -q ',differential,' $XDG_DATA_HOME/*/journal-*.csv" \
    || fail "no differential in the journal: $(key_edges)"
# Give a second differential, if the keys made one, time to be written.
sleep 1
differentials=$(journal | grep ',differential,' || true)
[ "$(wc -l <<<"$differentials")" -eq 1 ] \
    || fail "more than one differential for one start: $differentials $(key_edges)"
IFS=, read -r _ _ _ _ _ _ _ type1 type2 d _ verdict text first_slot _ second_slot _ \
    <<<"$differentials"
[ "$type1,$type2" = "Starting Block,Start System" ] || fail "pair in the journal: $differentials"
[ "$first_slot,$second_slot" = "UpTime[1],DownBurstStart[2]" ] || fail "rule: $differentials"
# A false release of A before the start made d negative and the readout red.
[ "$verdict" = Acceptable ] || fail "start judged $verdict ($text, d = $d): $(key_edges)"
awk -v d="$d" 'BEGIN { exit !(d >= 0 && d <= 1.5) }' || fail "d = $d, not about 0.15"
wait_for 50 readout_shows '#00FF00' || fail "the readout is not lime green: $(readout_colour)"
[ "$(count Up1)" -eq 1 ] || fail "one hold of A gave $(count Up1) releases: $(key_edges)"
[ "$(count Up2)" -eq 1 ] || fail "one press of B gave $(count Up2) releases: $(key_edges)"
[ "$(count Down1)" -ge 3 ] || fail "A held for a second did not repeat: $(key_edges)"

# A held alone for two seconds.
xdotool keydown a
sleep 2
xdotool keyup a
wait_for 100 sh -c "[ \$(cat $XDG_DATA_HOME/*/journal-*.csv | grep -c ',event,1,Up,') -ge 2 ]" \
    || fail "the second release of A is not in the journal: $(key_edges)"
sleep 1
downs=$(count Down1)
[ "$(count Up1)" -eq 2 ] || fail "two holds of A gave $(count Up1) releases: $(key_edges)"
[ "$downs" -ge 10 ] || fail "A held for two seconds did not repeat: $(key_edges)"
last=$(key_edges | awk '{ print $NF }')
[ "$last" = Up1 ] || fail "the hold does not end with its release: $(key_edges)"

kill "$program_pid"
wait "$program_pid" || true
program_pid=""
echo "held keys on a busy machine: $downs presses and 2 releases of A, start $text green"
