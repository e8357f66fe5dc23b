#!/bin/bash
# The results history end to end: a session driven through the simulator with labels given
# in the History window (Alt+H), then the headless exports run on the journal the program
# wrote, with no display, never touching the settings file or the controller socket; the
# command line's help, version and refusals without a display.
#
#   history.sh <directory holding kv330-vivido-vizid and kv330-sim>
set -euo pipefail

bin_dir=$(cd "$1" && pwd)
program="$bin_dir/kv330-vivido-vizid"
# shellcheck source=tests/endtoend/scripthelpers.sh
. "$(dirname "$0")/scripthelpers.sh"
begin_script

# Runs the program without a display; sets status, and out and err to its output files.
headless() {
    status=0
    env -u DISPLAY -u WAYLAND_DISPLAY "$program" "$@" >"$scratch/out" 2>"$scratch/err" || status=$?
}

headless --help
[ "$status" = 0 ] || fail "--help ended with $status: $(cat "$scratch/err")"
grep -q -- '--export-csv FILE' "$scratch/out" || fail "--help: $(cat "$scratch/out")"
headless --version
[ "$status" = 0 ] && [ "$(cat "$scratch/out")" = "kv330-vivido-vizid 1.1" ] \
    || fail "--version ended with $status: $(cat "$scratch/out" "$scratch/err")"
headless --frobnicate
[ "$status" = 2 ] || fail "an unknown option ended with $status"
grep -q '^Usage: kv330-vivido-vizid' "$scratch/err" || fail "no usage text: $(cat "$scratch/err")"

start_display

# Touchpad on input 1, starting block on input 2: relay takeovers.
start_program 0 1
xdotool windowfocus --sync "$main_window"
xdotool key alt+h
history_window=$(xdotool search --sync --name '^History$' | head -n 1)
xdotool windowfocus --sync "$history_window"
# The next labels, typed into their fields by their keys.
for field in "alt+v:4x100 free" "alt+h:3" "alt+l:4" "alt+g:2" "alt+a:Ann"; do
    xdotool key "${field%%:*}"
    xdotool type --delay 20 "${field#*:}"
done
sleep 0.3

# Two takeovers from the controller, 0.300 s and 0.250 s after the touch.
takeover() {
    printf '0 0 1\n500 1 1\n%s 1 0\n%s 0 0\n' "$1" "$(($1 + 400))" \
        | "$bin_dir/kv330-sim" script - || fail "the simulator could not send the script"
}
takeover 800
wait_for 50 sh -c "grep -c ',label,' $XDG_DATA_HOME/*/journal-*.csv | grep -q '^1$'" \
    || fail "no label record in the journal: $(journal | tail -n 3)"
takeover 750
wait_for 50 sh -c "grep -c ',label,' $XDG_DATA_HOME/*/journal-*.csv | grep -q '^2$'" \
    || fail "no second label record in the journal: $(journal | tail -n 3)"
journal | grep ',label,' | tail -n 1 | grep -q 'heat=3;lane=4;leg=3;athlete=Ann' \
    || fail "second label record: $(journal | grep ',label,' | tail -n 1)"

xdotool windowfocus --sync "$main_window"
xdotool key space
wait_for 100 sh -c "! kill -0 $program_pid 2>/dev/null" || fail "the program did not end"
wait "$program_pid" || fail "the program ended with status $?"
program_pid=""

# The exports, headless, beside the settings file and with the socket's name set.
settings_before=$(stat -c '%Y %s' KV330Settings.ini; md5sum <KV330Settings.ini)
journal_before=$(journal | md5sum)
export KV330_SOCKET="$scratch/export.sock"
today=$(date +%F)
headless --export-csv "$scratch/history.csv" --export-pdf "$scratch/history.pdf" \
    --from "$today" --to "$today"
[ "$status" = 0 ] || fail "the export ended with $status: $(cat "$scratch/err")"
[ ! -e "$KV330_SOCKET" ] || fail "the export made the controller socket"
[ "$(stat -c '%Y %s' KV330Settings.ini; md5sum <KV330Settings.ini)" = "$settings_before" ] \
    || fail "the export touched the settings file"
[ "$(journal | md5sum)" = "$journal_before" ] || fail "the export changed the journal"

head -n 1 "$scratch/history.csv" | tr -d '\r' \
    | grep -q '^measurement_id,date,time,measurement,d_ms,readout_text,verdict,size,event,heat,lane,leg,athlete,note,' \
    || fail "CSV header: $(head -n 1 "$scratch/history.csv")"
rows=$(tr -d '\r' <"$scratch/history.csv" \
    | csv_fields measurement verdict event heat lane leg athlete input1_type)
expected="relay takeover,Acceptable,4x100 free,3,4,3,Ann,Touchpad
relay takeover,Acceptable,4x100 free,3,4,2,Ann,Touchpad"
[ "$rows" = "$expected" ] || fail "CSV rows: $rows"
ds=$(tr -d '\r' <"$scratch/history.csv" | csv_fields d_ms | tr '\n' ' ')
# The simulator sends on a shared machine: allow its wake-ups a little lateness.
awk -v ds="$ds" 'BEGIN { split(ds, d, " "); exit !(d[1] >= 220 && d[1] <= 280 && d[2] >= 270 && d[2] <= 330) }' \
    || fail "d in the CSV: $ds"

pdftotext -layout "$scratch/history.pdf" "$scratch/history.txt" || fail "pdftotext failed"
for text in "Heat report" "Event: *4x100 free" "Device pair: *Touchpad / Starting Block" \
    "Measurements: *2" "relay takeover, heat 3, lane 4, leg 2, Ann" "Signature of the official"; do
    grep -q "$text" "$scratch/history.txt" || fail "the PDF lacks \"$text\": $(cat "$scratch/history.txt")"
done

# Days after the session: a header and no rows.
headless --export-csv "$scratch/later.csv" --from 2999-01-01
[ "$status" = 0 ] && [ "$(wc -l <"$scratch/later.csv")" = 1 ] || fail "a later day: $status"
# A bad date, an unwritable file: a one-line reason and a failing status.
headless --export-csv "$scratch/bad.csv" --from 2024-02-30
[ "$status" = 2 ] && [ "$(wc -l <"$scratch/err")" = 1 ] || fail "bad date: $status $(cat "$scratch/err")"
headless --export-pdf "$scratch/missing/folder/history.pdf"
[ "$status" = 1 ] && [ "$(wc -l <"$scratch/err")" = 1 ] \
    && grep -q 'missing/folder/history.pdf' "$scratch/err" || fail "unwritable: $status $(cat "$scratch/err")"
# An older report is never lost: a disk too small for the new one keeps it whole, and a pipe
# in its place is refused and left there.
printf 'older report\n' >"$scratch/kept.pdf"
# (Ignored, the signal of an over-large file leaves the write to fail as on a full disk.)
(trap "" XFSZ && ulimit -f 4 && headless --export-pdf "$scratch/kept.pdf" && echo "$status" >"$scratch/status")
[ "$(cat "$scratch/status")" = 1 ] && [ "$(wc -l <"$scratch/err")" = 1 ] \
    && [ "$(cat "$scratch/kept.pdf")" = "older report" ] \
    && [ "$(ls -A "$scratch" | grep -c '^\.kept\.pdf\.')" = 0 ] \
    || fail "full disk: $(cat "$scratch/status") $(cat "$scratch/err"); $(cat "$scratch/kept.pdf")"
mkfifo "$scratch/pipe.csv"
headless --export-csv "$scratch/pipe.csv"
[ "$status" = 1 ] && [ -p "$scratch/pipe.csv" ] && grep -q 'is a named pipe' "$scratch/err" \
    || fail "a pipe as the CSV file: $status $(cat "$scratch/err")"
echo "end to end: two labelled takeovers in the History window, exported as CSV and PDF without a display"
