#!/bin/bash
# The real program under a virtual display: driven by the simulator over the controller
# socket and by real key events, checked on the screen's pixels, in the journal and in the
# settings file written on close.
#
#   endtoend.sh <directory holding kv330-vivido-vizid and kv330-sim>
set -euo pipefail

bin_dir=$(cd "$1" && pwd)
# shellcheck source=tests/endtoend/scripthelpers.sh
. "$(dirname "$0")/scripthelpers.sh"
begin_script

start_display

# Touchpad on input 1, starting block on input 2.
start_program 0 1

# Whether a readout text is |first - second| in hundredths, halves up; at an exact half
# the double difference may fall either side, so both neighbours count.
text_matches() {
    awk -v a="$1" -v b="$2" -v text="$3" 'BEGIN {
        ms = int((a - b) * 1000 + (a >= b ? 0.5 : -0.5)); if (ms < 0) ms = -ms
        up = sprintf("%d.%02d", int((ms + 5) / 1000), int((ms + 5) / 10) % 100)
        down = sprintf("%d.%02d", int(ms / 1000), int(ms / 10) % 100)
        exit !(text == up || (ms % 10 == 5 && text == down))
    }'
}

# A relay takeover from the controller at real speed: the outgoing swimmer on the block,
# the pad touched, the block left 0.300 s after the touch and the pad let go 0.500 s after
# that. How long the swimmer stood on the block plays no part in d, so a second will do.
printf '0 0 1\n1000 1 1\n1300 1 0\n1800 0 0\n' | "$bin_dir/kv330-sim" script - \
    || fail "the simulator could not send the script"
wait_for 50 readout_shows '#00FF00' || fail "the readout is not lime green: $(readout_colour)"
wait_for 50 sh -c "grep -q '^[^,]*,differential,' $XDG_DATA_HOME/*/journal-*.csv" \
    || fail "no differential in the journal"
takeover=$(journal_records differential input1_type input2_type d size verdict readout_text \
    first_slot first_time second_slot second_time | tail -n 1)
IFS=, read -r type1 type2 d size verdict text first_slot first second_slot second <<<"$takeover"
[ "$type1,$type2" = "Touchpad,Starting Block" ] || fail "pair in the journal: $takeover"
[ "$size,$verdict" = "shown,Acceptable" ] || fail "readout in the journal: $takeover"
[ "$first_slot,$second_slot" = "UpTime[2],DownBurstStart[1]" ] || fail "rule: $takeover"
# The simulator sends on a shared machine: allow its wake-ups a little lateness.
awk -v d="$d" 'BEGIN { exit !(d >= 0.27 && d <= 0.33) }' || fail "d = $d, not 0.300"
text_matches "$first" "$second" "$text" || fail "readout text $text for $first - $second"
edges=$(journal_edges controller)
[ "$edges" = "Down2 Down1 Up2 Up1 " ] || fail "controller edges in the journal: $edges"
grep -q '^[0-9-]*T[0-9:.+-]*,event,1,Down,[0-9.]*,[0-9][0-9]:[0-9][0-9]:[0-9][0-9]\.[0-9]*,controller' \
    <(journal) || fail "log text of the touch: $(journal | grep ',event,1,Down')"

# The same pair from the keyboard, early: the block left 100 ms before the touch.
xdotool mousemove --sync 300 40
xdotool windowfocus --sync "$main_window"
xdotool keydown b
sleep 0.3
xdotool keyup b
sleep 0.1
xdotool keydown a
xdotool keyup a
wait_for 50 readout_shows '#FF0000' || fail "the readout is not red: $(readout_colour)"
wait_for 50 sh -c "grep ',differential,' $XDG_DATA_HOME/*/journal-*.csv | tail -n 1 | grep -q ',Early,'" \
    || fail "no early differential in the journal"
early=$(journal_records differential d readout_text first_time second_time | tail -n 1)
IFS=, read -r d text first second <<<"$early"
awk -v d="$d" 'BEGIN { exit !(d <= -0.06 && d >= -0.4) }' || fail "early d = $d"
text_matches "$first" "$second" "$text" || fail "early text $text for $first - $second"
keys=$(journal_edges keyboard)
[ "$keys" = "Down2 Up2 Down1 Up1 " ] || fail "keyboard edges in the journal: $keys"

# Close with the focused "Exit" button; the settings file is written on the way out.
xdotool windowfocus --sync "$main_window"
xdotool key space
wait_for 100 sh -c "! kill -0 $program_pid 2>/dev/null" || fail "the program did not end"
wait "$program_pid" || fail "the program ended with status $?"
program_pid=""
for expected in Form/Left=0 Form/Top=0 Input1/Type=0 Input2/Type=1 Display/SLeft=600 \
    Display/STop=500 Display/SWidth=400 Display/SHeight=300; do
    section=${expected%%/*}
    key=${expected#*/}
    key=${key%%=*}
    value=${expected#*=}
    actual=$(setting "$section" "$key") \
        || fail "settings file lacks $key in [$section]: $(cat KV330Settings.ini)"
    [ "$actual" = "$value" ] || fail "settings file: [$section] $key=$actual, not $value"
done
echo "end to end: takeover 0.30 green from the controller, early $text red from the keys, settings saved"
