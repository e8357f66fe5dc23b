#!/bin/bash
# Two copies of the real program under a virtual display: the second cannot have the
# controller socket while the first runs and says so (in its journal, as in its strip, and
# on standard error), brings the first copy's main window to the front and shows its own
# beside it, titled as waiting; when the first ends, the second takes the socket over, with
# the normal title, and the simulator's reports reach it.
#
#   secondcopy.sh <directory holding kv330-vivido-vizid and kv330-sim>
set -euo pipefail

bin_dir=$(cd "$1" && pwd)
# shellcheck source=tests/endtoend/scripthelpers.sh
. "$(dirname "$0")/scripthelpers.sh"
begin_script

start_display

min() { echo $(($1 < $2 ? $1 : $2)); }
max() { echo $(($1 > $2 ? $1 : $2)); }

# Each copy's journal: controller messages and controller edges.
messages() {
    cat "$1"/*/journal-*.csv 2>/dev/null | csv_fields record note \
        | awk -F, '$1 == "controller" { print substr($0, 12) }'
}
edges() {
    cat "$1"/*/journal-*.csv 2>/dev/null | edges_of controller
}

start_program 0 1 2>"$scratch/first.stderr"
first_data=$XDG_DATA_HOME

# The first copy's link status strip (client rows 466 to 509) as the screen shows it, alone:
# it stays as it is while the second copy waits, and the demo does not paint there.
read -r cx cy cw ch <<<"$(window_area "$main_window")"
strip_top=$((cy + 466))
strip_on_screen() {
    xwd -root -silent | convert xwd:- -crop "${cw}x$((cy + ch - strip_top))+${cx}+${strip_top}" \
        +repage "$1"
}
sleep 0.5
strip_on_screen "$scratch/strip-alone.png"

# Put away, as behind other windows: the second copy must bring it back to the front.
xdotool windowminimize --sync "$main_window"

# The second copy: the same socket, its own working folder and journal.
second_data="$scratch/data2"
mkdir -p "$scratch/work2"
cp KV330Settings.ini "$scratch/work2/"
(cd "$scratch/work2" && XDG_DATA_HOME="$second_data" exec "$bin_dir/kv330-vivido-vizid") \
    2>"$scratch/second.stderr" &
second_pid=$!
other_pids=("$second_pid")
wait_for 100 sh -c "cat $second_data/*/journal-*.csv 2>/dev/null | grep -q 'another copy of the program has the controller socket $KV330_SOCKET'" \
    || fail "the second copy did not say that the first has the controller: $(messages "$second_data")"
grep -q "kv330: another copy of the program has the controller socket" "$scratch/second.stderr" \
    || fail "the second copy's standard error: $(cat "$scratch/second.stderr")"

# On the screen: the second copy's main window, titled as waiting, stands beside the first
# instead of on it (both start from the same stored place), and the first copy's main window,
# brought to the front, is seen whole where the two overlap.
waiting_title='^KV330 Vivido Vizid 1\.1 \(waiting: another copy has the controller\)$'
second_window=$(timeout 10 xdotool search --sync --onlyvisible --name "$waiting_title" | head -n 1)
[ -n "$second_window" ] || fail "no main window titled as waiting"
wait_for 50 sh -c "xwininfo -id $main_window | grep -q IsViewable" \
    || fail "the first copy's main window was not brought back to the front"
[ "$(xdotool search --onlyvisible --name '^KV330 Vivido Vizid 1\.1$')" = "$main_window" ] \
    || fail "the normal title is not the first copy's alone"
read -r fx fy fw fh <<<"$(outer_frame "$main_window")"
second_beside() {
    read -r sx sy sw sh <<<"$(outer_frame "$second_window")"
    [ "$sx,$sy" != "$fx,$fy" ] && [ "$sw" -gt 0 ] && [ "$sh" -gt 0 ]
}
wait_for 50 second_beside || fail "the second copy's frame stays on the first's at $fx,$fy"
sleep 0.5 # the window manager's last moves and paints
read -r sx sy sw sh <<<"$(outer_frame "$second_window")"
# Beneath it, the second one's frame lies over as little of the first's as the screen allows
# (1280 x 1024 has no room for two side by side): a band at the foot of the first, within its
# link status strip.
overlap_w=$(($(min $((fx + fw)) $((sx + sw))) - $(max "$fx" "$sx")))
overlap_h=$(($(min $((fy + fh)) $((sy + sh))) - $(max "$fy" "$sy")))
[ "$overlap_w" -le 0 ] || [ "$overlap_h" -le 0 ] || [ "$sy" -ge "$strip_top" ] \
    || fail "the second copy's frame at $sx,$sy ${sw}x$sh lies over the first's $fx,$fy ${fw}x$fh"
# And where they overlap, the screen shows the first: its strip is seen as it was alone.
first_strip_seen() {
    strip_on_screen "$scratch/strip-now.png"
    differing=$(compare -metric AE "$scratch/strip-alone.png" "$scratch/strip-now.png" null: 2>&1 \
        || true)
    [ "$differing" = "0" ]
}
wait_for 30 first_strip_seen \
    || fail "the first copy's strip is covered on the screen ($differing pixels differ); first $fx,$fy ${fw}x$fh, second $sx,$sy ${sw}x$sh"

# The first copy keeps the controller.
printf '0 1 0\n50 0 0\n' | "$bin_dir/kv330-sim" script - || fail "the first copy did not take the reports"
wait_for 50 sh -c "cat $first_data/*/journal-*.csv | grep -q ',event,1,Up,'" \
    || fail "the first copy's edges: $(edges "$first_data")"
[ "$(edges "$first_data")" = "Down1 Up1 " ] || fail "the first copy's edges: $(edges "$first_data")"
[ -z "$(edges "$second_data")" ] || fail "the second copy got edges: $(edges "$second_data")"

# The first copy ends: within a second or two the second one listens instead.
kill -TERM "$program_pid"
wait "$program_pid" || fail "the first copy ended with status $?"
program_pid=""
wait_for 50 sh -c "cat $second_data/*/journal-*.csv 2>/dev/null | grep -q 'took the controller socket $KV330_SOCKET over'" \
    || fail "the second copy did not take the socket over: $(messages "$second_data")"
# Measuring now, it has the normal title again.
wait_for 50 sh -c "xdotool search --onlyvisible --name '^KV330 Vivido Vizid 1\\.1\$' | grep -qx $second_window" \
    || fail "the second copy's title after taking over: $(xdotool getwindowname "$second_window")"
printf '0 0 1\n50 0 0\n' | "$bin_dir/kv330-sim" script - || fail "the second copy did not take the reports"
wait_for 50 sh -c "cat $second_data/*/journal-*.csv | grep -q ',event,2,Up,'" \
    || fail "the second copy's edges: $(edges "$second_data")"
[ "$(edges "$second_data")" = "Down2 Up2 " ] || fail "the second copy's edges: $(edges "$second_data")"

kill -TERM "$second_pid"
wait "$second_pid" || fail "the second copy ended with status $?"
other_pids=()
[ ! -e "$KV330_SOCKET" ] || fail "the controller socket was left behind"

echo "second copy: told that the first has the controller, stood beside it with the first in front, took the socket over when it ended"
