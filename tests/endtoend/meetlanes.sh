#!/bin/bash
# A relay event run on three lanes at once, each lane its own program (--lane) with the meet's
# start list and its own simulator: every takeover of the event's three heats is labelled with
# its lane, heat, leg and outgoing swimmer, the heat moving on by itself, and the export names
# each swimmer's id and club from the start list.
#
#   meetlanes.sh <directory holding kv330-vivido-vizid and kv330-sim> <sample start list>
set -euo pipefail

bin_dir=$(cd "$1" && pwd)
start_list=$(realpath "$2")
# shellcheck source=tests/endtoend/scripthelpers.sh
. "$(dirname "$0")/scripthelpers.sh"
begin_script

start_display

use_lane_folders

lanes=(3 4 5)
declare -A lane_pid
for lane in "${lanes[@]}"; do
    # Touchpad on input 1, starting block on input 2: the lane's takeovers.
    printf '[Input1]\nType=0\n[Input2]\nType=1\n' >"KV330Settings-lane$lane.ini"
    "$bin_dir/kv330-vivido-vizid" --lane "$lane" --start-list "$start_list" \
        2>"$scratch/lane$lane.stderr" &
    lane_pid[$lane]=$!
    other_pids+=("$!")
done
for lane in "${lanes[@]}"; do
    wait_for 150 test -S "$scratch/run/kv330-lane$lane.sock" \
        || fail "lane $lane did not open its socket: $(cat "$scratch/lane$lane.stderr")"
    wait_for 100 sh -c "[ -n \"\$(xdotool search --onlyvisible --name '^Lane $lane .+ Meet\$')\" ]" \
        || fail "lane $lane shows no Meet window: $(wmctrl -l)"
done

# The meet opens at its first heat, of an individual event: two heats on, from each lane's
# main window, is the relay's first heat.
for lane in "${lanes[@]}"; do
    main=$(xdotool search --onlyvisible --name "^Lane $lane .+ KV330 Vivido Vizid 1\\.1\$" | head -n 1)
    xdotool windowactivate --sync "$main"
    xdotool key --clearmodifiers Next Next
done

# Three heats of three takeovers, each 2.1 s after the one before, so each touch starts a run
# of its own; the block leaves 200 ms after the touch and more each time.
for lane in "${lanes[@]}"; do
    for k in $(seq 0 8); do
        at=$((k * 2100))
        release=$((at + 500 + 200 + 10 * k))
        printf '%d 0 1\n%d 1 1\n%d 1 0\n%d 0 0\n' "$at" $((at + 500)) "$release" $((release + 300))
    done | "$bin_dir/kv330-sim" --lane "$lane" script - >"$scratch/sim$lane.log" 2>&1 &
    other_pids+=("$!")
done
labels_of() {
    cat "$XDG_DATA_HOME"/kv330/journal-*-lane"$1".csv 2>/dev/null | grep -c ',label,' || true
}
for lane in "${lanes[@]}"; do
    wait_for 400 sh -c "[ \$(cat $XDG_DATA_HOME/kv330/journal-*-lane$lane.csv 2>/dev/null | grep -c ',label,') -ge 9 ]" \
        || fail "lane $lane labelled $(labels_of "$lane") takeovers: $(cat "$scratch/sim$lane.log")"
done
for lane in "${lanes[@]}"; do
    kill -TERM "${lane_pid[$lane]}"
    wait "${lane_pid[$lane]}" || fail "lane $lane ended with status $?"
done
other_pids=()

# The swimmers of each lane's team in order, as the sample meet gives them: club c (lane
# 3 + c), team t (heat t + 1) swims its club's athletes 2t, 2t+1, 2t+2, 2t+3.
first=(Anna Ben Clara David Eva Felix Greta Hugo)
last_3=(Adler Berg Conrad Dorn Engel Fuchs Graf Horn)
last_4=(Iversen Jansen Keller Lund Moser Nagel Ortmann Peters)
last_5=(Quast Reimer Stahl Thiel Ulrich Vogel Wagner Zander)
clubs=([3]="Riverside Swim Club" [4]="Lakeview Aquatics" [5]="Harbour Dolphins")
expected=""
for lane in "${lanes[@]}"; do
    for heat in 1 2 3; do
        for leg in 2 3 4; do
            i=$(((2 * (heat - 1) + leg - 1) % 8))
            surnames="last_$lane[$i]"
            id=$(((lane - 3) * 8 + i + 1))
            expected+="2,$heat,$lane,$leg,${first[$i]} ${!surnames},$id,${clubs[$lane]}"$'\n'
        done
    done
done

"$bin_dir/kv330-vivido-vizid" --export-csv "$scratch/meet.csv" --start-list "$start_list" \
    || fail "the export ended with status $?"
got=$(tr -d '\r' <"$scratch/meet.csv" | csv_fields event heat lane leg athlete athlete_id club \
    | sort -t, -k3,3n -k2,2n -k4,4n)
[ "$got"$'\n' = "$expected" ] || fail "the takeovers' labels:
$got
expected:
$expected"

"$bin_dir/kv330-vivido-vizid" --export-lenex "$scratch/results.lxf" --start-list "$start_list" \
    || fail "the Lenex export ended with status $?"
[ -s "$scratch/results.lxf" ] || fail "no Lenex results"

echo "meetlanes: three lanes ran a three-heat relay from the start list; every takeover on its lane, heat, leg and swimmer"
