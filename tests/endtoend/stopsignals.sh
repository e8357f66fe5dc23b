#!/bin/bash
# The real program under a virtual display, stopped by SIGTERM, SIGINT and SIGHUP: each ends
# it as Exit does (settings written, journal complete, controller socket removed, status 0);
# a stop right after a flood still journals every report the program had read; with the
# settings file write-protected it still ends, says so on standard error and exits with
# status 1.
#
#   stopsignals.sh <directory holding kv330-vivido-vizid and kv330-sim>
set -euo pipefail

bin_dir=$(cd "$1" && pwd)
# shellcheck source=tests/endtoend/scripthelpers.sh
. "$(dirname "$0")/scripthelpers.sh"
begin_script

start_display

# Starts the program, has the controller press and release input 1, and stops the program
# with signal $1 once the press and release are in the journal; sets status to its exit status.
run_and_stop() {
    rm -rf "$scratch/data"
    start_program 2 3 2>"$scratch/stderr"
    printf '0 1 0\n50 0 0\n' | "$bin_dir/kv330-sim" script - \
        || fail "the simulator could not send the script"
    wait_for 50 sh -c '[ "$(cat "$0"/*/journal-*.csv 2>/dev/null | grep -c ",event,.*,controller")" = 2 ]' \
        "$XDG_DATA_HOME" || fail "the controller's edges did not reach the journal"
    kill "-$1" "$program_pid"
    wait_for 100 sh -c "! kill -0 $program_pid 2>/dev/null" || fail "SIG$1 did not end the program"
    status=0
    wait "$program_pid" || status=$?
    program_pid=""
    [ ! -e "$KV330_SOCKET" ] || fail "SIG$1 left the controller socket behind"
    [ "$(journal_edges controller)" = "Down1 Up1 " ] || fail "journal after SIG$1: $(journal_edges controller)"
}

for signal in TERM INT HUP; do
    run_and_stop "$signal"
    [ "$status" = 0 ] || fail "SIG$signal: exit status $status; $(cat "$scratch/stderr")"
    tr -d '\r' <KV330Settings.ini | grep -qx 'Left=0' || fail "SIG$signal: no Form/Left: $(cat KV330Settings.ini)"
    tr -d '\r' <KV330Settings.ini | grep -qx 'Top=0' || fail "SIG$signal: no Form/Top: $(cat KV330Settings.ini)"
    [ "$(tr -d '\r' <KV330Settings.ini | grep -c '^Type=')" = 2 ] \
        || fail "SIG$signal: input types: $(cat KV330Settings.ini)"
    if grep -q 'Unable to write' "$scratch/stderr"; then
        fail "SIG$signal: $(cat "$scratch/stderr")"
    fi
done

# A flood the program has read in full (the simulator saw every report taken) and a stop at
# once: what waits between the library and the window thread still reaches the journal.
flood_and_stop() {
    rm -rf "$scratch/data"
    start_program 2 3 2>"$scratch/stderr"
    "$bin_dir/kv330-sim" flood 200000 >/dev/null || fail "SIG$1: the simulator could not send the flood"
    kill "-$1" "$program_pid"
    status=0
    wait "$program_pid" || status=$?
    program_pid=""
    [ "$status" = 0 ] || fail "SIG$1 after a flood: exit status $status; $(cat "$scratch/stderr")"
    local downs ups
    downs=$(edge_count controller Down1)
    ups=$(edge_count controller Up1)
    [ "$downs" = 100000 ] && [ "$ups" = 100000 ] \
        || fail "SIG$1 after a flood of 200000 reports: the journal holds $downs Down1 and $ups Up1"
}
for signal in TERM INT HUP; do
    flood_and_stop "$signal"
done

# Write-protected settings: nobody is there to answer a box, so the program ends regardless.
printf '[Form]\nLeft=5\n' >"$scratch/protected.ini"
run_and_stop_protected() {
    rm -rf "$scratch/data"
    start_program 2 3 2>"$scratch/stderr"
    cp "$scratch/protected.ini" KV330Settings.ini
    chmod 0444 KV330Settings.ini
    kill -TERM "$program_pid"
    wait_for 100 sh -c "! kill -0 $program_pid 2>/dev/null" || fail "SIGTERM did not end the program"
    status=0
    wait "$program_pid" || status=$?
    program_pid=""
}
run_and_stop_protected
[ "$status" = 1 ] || fail "write-protected settings: exit status $status"
grep -q "^KV330 Vivido Vizid: Unable to write to $scratch/work/KV330Settings.ini\. The settings file is read-only\. Stopped by signal 15" \
    "$scratch/stderr" || fail "write-protected settings: standard error: $(cat "$scratch/stderr")"
cmp -s KV330Settings.ini "$scratch/protected.ini" || fail "the write-protected file changed"
[ ! -e "$KV330_SOCKET" ] || fail "the controller socket was left behind"

echo "stop signals: TERM, INT and HUP end the program as Exit does, after a flood with every edge journaled; write-protected settings end it with status 1"
