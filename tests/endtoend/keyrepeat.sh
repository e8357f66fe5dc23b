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

# The start: the swimmer on the block (A held), the start signal (B), the block left
# 150 ms later.
xdotool keydown a
sleep 1
xdotool keydown b
xdotool keyup b
sleep 0.15
xdotool keyup a
wait_for 100 sh -c "grep -q ',differential,' $XDG_DATA_HOME/*/journal-*.csv" \
    || fail "no differential in the journal: $(journal_edges keyboard)"
# Give a second differential, if the keys made one, time to be written.
sleep 1
differentials=$(journal | grep ',differential,' || true)
[ "$(wc -l <<<"$differentials")" -eq 1 ] \
    || fail "more than one differential for one start: $differentials $(journal_edges keyboard)"
IFS=, read -r _ _ _ _ _ _ _ type1 type2 d _ verdict text first_slot _ second_slot _ \
    <<<"$differentials"
[ "$type1,$type2" = "Starting Block,Start System" ] || fail "pair in the journal: $differentials"
[ "$first_slot,$second_slot" = "UpTime[1],DownBurstStart[2]" ] || fail "rule: $differentials"
# A false release of A before the start made d negative and the readout red.
[ "$verdict" = Acceptable ] || fail "start judged $verdict ($text, d = $d): $(journal_edges keyboard)"
awk -v d="$d" 'BEGIN { exit !(d >= 0 && d <= 1.5) }' || fail "d = $d, not about 0.15"
wait_for 50 readout_shows '#00FF00' || fail "the readout is not lime green: $(readout_colour)"
[ "$(edge_count keyboard Up1)" -eq 1 ] || fail "one hold of A gave $(edge_count keyboard Up1) releases: $(journal_edges keyboard)"
[ "$(edge_count keyboard Up2)" -eq 1 ] || fail "one press of B gave $(edge_count keyboard Up2) releases: $(journal_edges keyboard)"
[ "$(edge_count keyboard Down1)" -ge 3 ] || fail "A held for a second did not repeat: $(journal_edges keyboard)"

# A held alone for two seconds.
xdotool keydown a
sleep 2
xdotool keyup a
wait_for 100 sh -c "[ \$(cat $XDG_DATA_HOME/*/journal-*.csv | grep -c ',event,1,Up,') -ge 2 ]" \
    || fail "the second release of A is not in the journal: $(journal_edges keyboard)"
sleep 1
downs=$(edge_count keyboard Down1)
[ "$(edge_count keyboard Up1)" -eq 2 ] || fail "two holds of A gave $(edge_count keyboard Up1) releases: $(journal_edges keyboard)"
[ "$downs" -ge 10 ] || fail "A held for two seconds did not repeat: $(journal_edges keyboard)"
last=$(journal_edges keyboard | awk '{ print $NF }')
[ "$last" = Up1 ] || fail "the hold does not end with its release: $(journal_edges keyboard)"

kill "$program_pid"
wait "$program_pid" || true
program_pid=""
echo "held keys on a busy machine: $downs presses and 2 releases of A, start $text green"
