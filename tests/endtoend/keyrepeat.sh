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
IFS=, read -r type1 type2 d verdict text first_slot second_slot <<<"$(journal_records \
    differential input1_type input2_type d verdict readout_text first_slot second_slot | head -n 1)"
[ "$type1,$type2" = "Starting Block,Start System" ] || fail "pair in the journal: $type1,$type2"
[ "$first_slot,$second_slot" = "UpTime[1],DownBurstStart[2]" ] \
    || fail "rule: $first_slot,$second_slot"
# A false release of A before the start made d negative and the readout red.
[ "$verdict" = Acceptable ] || fail "start judged $verdict ($text, d = $d): $(journal_edges keyboard)"
awk -v d="$d" 'BEGIN { exit !(d >= 0 && d <= 1.5) }' || fail "d = $d, not about 0.15"
wait_for 50 readout_shows '#00FF00' || fail "the readout is not lime green: $(readout_colour)"

# A held alone for two seconds, then tapped. The tap is the mark: the key events the server
# sent before it reach the program, and the journal, before its own, so once the tap's
# release is in the journal everything the start and the hold gave is there to be judged.
xdotool keydown a
sleep 2
xdotool keyup a
xdotool key a
releases_of_a_at_least() {
    [ "$(edge_count keyboard Up1)" -ge "$1" ]
}
wait_for 100 releases_of_a_at_least 3 \
    || fail "the tap's release of A is not in the journal: $(journal_edges keyboard)"
differentials=$(journal | grep ',differential,' || true)
[ "$(wc -l <<<"$differentials")" -eq 1 ] \
    || fail "more than one differential for one start: $differentials $(journal_edges keyboard)"
edges=$(journal_edges keyboard)
[ "$(edge_count keyboard Up2)" -eq 1 ] || fail "one press of B gave $(edge_count keyboard Up2) releases: $edges"
[ "$(edge_count keyboard Up1)" -eq 3 ] \
    || fail "two holds and a tap of A gave $(edge_count keyboard Up1) releases: $edges"
# The start is everything before the first release of A; after the hold's release comes the
# tap alone.
[ "$(grep -o Down1 <<<"${edges%%Up1 *}" | wc -l)" -ge 3 ] \
    || fail "A held for a second did not repeat: $edges"
[ "${edges#*Up1 *Up1 }" = "Down1 Up1 " ] \
    || fail "the hold does not end with its release before the tap: $edges"
downs=$(($(edge_count keyboard Down1) - 1))
[ "$downs" -ge 10 ] || fail "A held for two seconds did not repeat: $edges"

kill "$program_pid"
wait "$program_pid" || true
program_pid=""
echo "held keys on a busy machine: $downs presses and 2 releases of A in two holds, start $text green"
