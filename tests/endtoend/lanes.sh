#!/bin/bash
# Three lanes on one computer, the real program started once per lane under a virtual display,
# each fed by its own simulator: each lane's socket reaches that lane alone, each writes its
# own journal file into the shared folder, every window says its lane, and a second start of
# a lane says so, shows the running one and ends, which keeps measuring.
#
#   lanes.sh <directory holding kv330-vivido-vizid and kv330-sim>
set -euo pipefail

bin_dir=$(cd "$1" && pwd)
# shellcheck source=tests/endtoend/scripthelpers.sh
. "$(dirname "$0")/scripthelpers.sh"
begin_script

start_display

use_lane_folders

lanes=(3 4 5)
declare -A lane_pid
# Touchpad on input 1, starting block on input 2, each lane's readout in a place of its own.
for lane in "${lanes[@]}"; do
    printf '[Input1]\nType=0\n[Input2]\nType=1\n[Display]\nSLeft=%d\nSTop=600\nSWidth=300\nSHeight=200\n' \
        $(((lane - 3) * 400)) >"KV330Settings-lane$lane.ini"
    "$bin_dir/kv330-vivido-vizid" --lane "$lane" 2>"$scratch/lane$lane.stderr" &
    lane_pid[$lane]=$!
    other_pids+=("$!")
done
for lane in "${lanes[@]}"; do
    wait_for 150 test -S "$scratch/run/kv330-lane$lane.sock" \
        || fail "lane $lane did not open its socket: $(cat "$scratch/lane$lane.stderr")"
done

# The main window of a lane, by its title as the window manager reads it (UTF-8).
main_window_of() {
    xdotool search --onlyvisible --name "^Lane $1 .+ KV330 Vivido Vizid 1\\.1\$" | head -n 1
}
title_of() {
    xprop -id "$1" _NET_WM_NAME | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'
}
for lane in "${lanes[@]}"; do
    wait_for 100 sh -c "[ -n \"\$(xdotool search --onlyvisible --name '^Lane $lane .+ KV330 Vivido Vizid 1\\.1\$')\" ]" \
        || fail "no main window of lane $lane: $(wmctrl -l)"
    window=$(main_window_of "$lane")
    [ "$(title_of "$window")" = "Lane $lane — KV330 Vivido Vizid 1.1" ] \
        || fail "lane $lane's title: $(title_of "$window")"
done
[ -z "$(xdotool search --onlyvisible --name '^KV330 Vivido Vizid' || true)" ] \
    || fail "a window without its lane: $(wmctrl -l)"

# A takeover per lane, at once, each from its own simulator: the block left 300, 250 and
# 200 ms after the touch.
for lane in "${lanes[@]}"; do
    release=$((500 + 300 - (lane - 3) * 50))
    printf '0 0 1\n500 1 1\n%d 1 0\n%d 0 0\n' "$release" $((release + 400)) \
        | "$bin_dir/kv330-sim" --lane "$lane" script - >"$scratch/sim$lane.log" 2>&1 &
    other_pids+=("$!")
done

journal_of() {
    cat "$XDG_DATA_HOME"/kv330/journal-*-lane"$1".csv 2>/dev/null
}
differentials_of() {
    journal_of "$1" | csv_fields record d | awk -F, '$1 == "differential" { print $2 }'
}
for lane in "${lanes[@]}"; do
    wait_for 100 sh -c "cat $XDG_DATA_HOME/kv330/journal-*-lane$lane.csv 2>/dev/null | grep -q ',event,1,Up,'" \
        || fail "lane $lane's journal did not get the pad's release: $(ls "$XDG_DATA_HOME"/kv330)"
done
for lane in "${lanes[@]}"; do
    edges=$(journal_of "$lane" | edges_of controller)
    [ "$edges" = "Down2 Down1 Up2 Up1 " ] || fail "lane $lane's edges: $edges"
    d=$(differentials_of "$lane")
    # The simulator sends on a shared machine: allow its wake-ups a little lateness.
    awk -v d="$d" -v want=$((300 - (lane - 3) * 50)) \
        'BEGIN { exit !(d * 1000 >= want - 30 && d * 1000 <= want + 30) }' \
        || fail "lane $lane's d = $d"
done
# Every window shown, the readouts opened by the takeovers too, says its lane.
shown=0
for window in $(xdotool search --onlyvisible --name '.'); do
    title=$(title_of "$window")
    [[ "$title" =~ ^Lane\ [345]\ —\  ]] || fail "window $window titled \"$title\""
    shown=$((shown + 1))
done
[ "$shown" -ge 6 ] || fail "$shown windows shown: $(wmctrl -l)"
for lane in "${lanes[@]}"; do
    [ -n "$(xdotool search --onlyvisible --name "^Lane $lane .+ Differential\$")" ] \
        || fail "no readout of lane $lane: $(wmctrl -l)"
done
files=$(find "$XDG_DATA_HOME/kv330" -name 'journal-*.csv' -printf '%f\n' \
    | sed 's/journal-[0-9-]*-\(lane[0-9]*\)\.csv/\1/' | sort | tr '\n' ' ')
[ "$files" = "lane3 lane4 lane5 " ] || fail "journal files: $(ls "$XDG_DATA_HOME/kv330")"

# Lane 4 again, while it runs and is put away: the running one comes to the front, and the
# second start says so and ends without a window or a line in lane 4's journal.
lane4_window=$(main_window_of 4)
xdotool windowminimize --sync "$lane4_window"
lines_before=$(journal_of 4 | wc -l)
timeout 20 "$bin_dir/kv330-vivido-vizid" --lane 4 2>"$scratch/again.stderr" \
    || fail "the second start of lane 4 ended with status $?: $(cat "$scratch/again.stderr")"
[ "$(cat "$scratch/again.stderr")" = "kv330-vivido-vizid: Lane 4 is already running: its window is brought to the front." ] \
    || fail "the second start of lane 4 said: $(cat "$scratch/again.stderr")"
wait_for 50 sh -c "xwininfo -id $lane4_window | grep -q IsViewable" \
    || fail "lane 4's main window was not brought to the front"
kill -0 "${lane_pid[4]}" || fail "lane 4 ended"
[ "$(journal_of 4 | wc -l)" = "$lines_before" ] || fail "lane 4's journal changed: $(journal_of 4 | tail -n 2)"
# Lane 4 still measures.
printf '0 0 1\n500 1 1\n700 1 0\n900 0 0\n' | "$bin_dir/kv330-sim" --lane 4 script - \
    || fail "lane 4 did not take the reports"
wait_for 50 sh -c "[ \$(cat $XDG_DATA_HOME/kv330/journal-*-lane4.csv | grep -c ',differential,') = 2 ]" \
    || fail "lane 4's second takeover: $(differentials_of 4)"

# Each lane ends as with Exit and keeps its own settings; the file without a lane is untouched.
for lane in "${lanes[@]}"; do
    kill -TERM "${lane_pid[$lane]}"
done
for lane in "${lanes[@]}"; do
    wait "${lane_pid[$lane]}" || fail "lane $lane ended with status $?"
    # The main window's place is written on close, beside the readout's place given here.
    tr -d '\r' <"KV330Settings-lane$lane.ini" | grep -q '^\[Form\]' \
        || fail "lane $lane's settings: $(cat "KV330Settings-lane$lane.ini")"
    tr -d '\r' <"KV330Settings-lane$lane.ini" | grep -qx "SLeft=$(((lane - 3) * 400))" \
        || fail "lane $lane's settings: $(cat "KV330Settings-lane$lane.ini")"
done
other_pids=()
[ ! -e KV330Settings.ini ] || fail "a lane wrote the settings file without a lane"

# The export reads every lane's journal: the four takeovers, one row each.
"$bin_dir/kv330-vivido-vizid" --export-csv "$scratch/all.csv" || fail "the export ended with status $?"
[ "$(($(wc -l <"$scratch/all.csv") - 1))" = 4 ] || fail "exported rows: $(cat "$scratch/all.csv")"

echo "lanes: three lanes, each fed by its own simulator, each in its own journal file and titled with its lane; a second start of lane 4 showed the running one and ended"
