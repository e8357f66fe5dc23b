#!/bin/bash
# Two copies of the real program under a virtual display: the second cannot have the
# controller socket while the first runs and says so (in its journal, as in its strip, and
# on standard error); when the first ends, the second takes the socket over and the
# simulator's reports reach it.
#
#   secondcopy.sh <directory holding kv330-vivido-vizid and kv330-sim>
set -euo pipefail

bin_dir=$(cd "$1" && pwd)
# shellcheck source=tests/endtoend/scripthelpers.sh
. "$(dirname "$0")/scripthelpers.sh"
begin_script

start_display

# Each copy's journal: controller messages and controller edges.
messages() {
    cat "$1"/*/journal-*.csv 2>/dev/null | awk -F, '$2 == "controller" { print $NF }'
}
edges() {
    cat "$1"/*/journal-*.csv 2>/dev/null \
        | awk -F, '$2 == "event" && $7 == "controller" { printf "%s%s ", $4, $3 }'
}

start_program 0 1 2>"$scratch/first.stderr"
first_data=$XDG_DATA_HOME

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
printf '0 0 1\n50 0 0\n' | "$bin_dir/kv330-sim" script - || fail "the second copy did not take the reports"
wait_for 50 sh -c "cat $second_data/*/journal-*.csv | grep -q ',event,2,Up,'" \
    || fail "the second copy's edges: $(edges "$second_data")"
[ "$(edges "$second_data")" = "Down2 Up2 " ] || fail "the second copy's edges: $(edges "$second_data")"

kill -TERM "$second_pid"
wait "$second_pid" || fail "the second copy ended with status $?"
other_pids=()
[ ! -e "$KV330_SOCKET" ] || fail "the controller socket was left behind"

echo "second copy: told that the first has the controller, took the socket over when it ended"
