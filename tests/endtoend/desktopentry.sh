#!/bin/bash
# The real program started as its desktop entry starts it, from a folder that is not the
# user's: the settings go to the configuration folder beside kv330.conf, not to the working
# folder; the journal goes to ~/.local/share/kv330, where the first start has moved the files
# of the old "KV330 Vivido Vizid" folder without overwriting any.
#
#   desktopentry.sh <directory holding kv330-vivido-vizid> <the desktop entry>
set -euo pipefail

bin_dir=$(cd "$1" && pwd)
desktop_entry=$2
# shellcheck source=tests/endtoend/scripthelpers.sh
. "$(dirname "$0")/scripthelpers.sh"
begin_script

start_display

export KV330_SOCKET="$scratch/kv330.sock"
export XDG_RUNTIME_DIR="$scratch/run"
export XDG_CONFIG_HOME="$scratch/config"
export XDG_DATA_HOME="$scratch/data"
mkdir -p "$XDG_RUNTIME_DIR" "$scratch/launcher" "$XDG_DATA_HOME/KV330 Vivido Vizid" "$XDG_DATA_HOME/kv330"
chmod 700 "$XDG_RUNTIME_DIR"
old="$XDG_DATA_HOME/KV330 Vivido Vizid"
printf 'old day\n' >"$old/journal-2026-01-05.csv"
printf 'old copy\n' >"$old/journal-2026-01-06.csv"
printf 'new copy\n' >"$XDG_DATA_HOME/kv330/journal-2026-01-06.csv"

# The entry's command line, with the installed program's name mapped to this build.
exec_line=$(sed -n 's/^Exec=//p' "$desktop_entry")
[ -n "$exec_line" ] || fail "no Exec line in $desktop_entry"
read -r -a command <<<"$exec_line"
[ "${command[0]}" = kv330-vivido-vizid ] || fail "the entry starts ${command[0]}"
command[0]="$bin_dir/kv330-vivido-vizid"

cd "$scratch/launcher"
"${command[@]}" 2>"$scratch/stderr" &
program_pid=$!
wait_for 100 test -S "$KV330_SOCKET" || fail "the program did not open the controller socket"
xdotool search --sync --name '^KV330 Vivido Vizid 1\.1$' >/dev/null
kill -TERM "$program_pid"
status=0
wait "$program_pid" || status=$?
program_pid=""
[ "$status" = 0 ] || fail "exit status $status: $(cat "$scratch/stderr")"

[ -f "$XDG_CONFIG_HOME/kv330/KV330Settings.ini" ] \
    || fail "no settings in the configuration folder: $(ls -A "$XDG_CONFIG_HOME/kv330" 2>&1)"
[ -z "$(ls -A "$scratch/launcher")" ] || fail "the launcher's folder got $(ls -A "$scratch/launcher")"

[ "$(cat "$XDG_DATA_HOME/kv330/journal-2026-01-05.csv")" = "old day" ] \
    || fail "the old journal file was not moved"
[ "$(cat "$XDG_DATA_HOME/kv330/journal-2026-01-06.csv")" = "new copy" ] \
    || fail "a journal file was overwritten"
[ "$(cat "$old/journal-2026-01-06.csv")" = "old copy" ] || fail "the file that could not move is lost"
[ ! -e "$old/journal-2026-01-05.csv" ] || fail "the moved file is still in the old folder"
grep -q "journal-2026-01-06.csv is kept" "$scratch/stderr" \
    || fail "the file left behind was not told: $(cat "$scratch/stderr")"
echo "PASS"
