#!/bin/bash
# The paths without a window (--help, --version, --export-csv) load no GUI library, by the
# loader's own account of every file it maps; the PDF export and the windows still come,
# from the module beside the controller library, and a program whose module is missing
# says so and ends instead of starting half a program. Every problem is listed before the
# script fails.
#
#   headlesslibraries.sh <folder holding kv330-vivido-vizid>
set -euo pipefail

bin_dir=$(cd "$1" && pwd)
program="$bin_dir/kv330-vivido-vizid"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# No display to find, nothing of the user's journal read, no library taken from elsewhere.
unset DISPLAY WAYLAND_DISPLAY LD_LIBRARY_PATH LD_PRELOAD
export XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config"

problems=0
problem() {
    echo "FAIL: $*" >&2
    problems=$((problems + 1))
}

# The toolkit's libraries that draw or talk to a display.
gui_libraries='libQt6(Gui|Widgets|PrintSupport|XcbQpa|DBus)|libxcb|libX11|libGL|libEGL|libxkbcommon|libjpeg|libfontconfig|libfreetype'

# Runs the program with the given arguments under the loader's file trace; sets status, and
# loaded to the names of the files it loaded, one a line.
traced() {
    rm -f "$scratch"/ld.*
    status=0
    LD_DEBUG=files LD_DEBUG_OUTPUT="$scratch/ld" "$program" "$@" >"$scratch/out" 2>"$scratch/err" \
        || status=$?
    loaded=$(cat "$scratch"/ld.* 2>/dev/null | sed -n 's/.*[[:space:]]file=\([^ ]*\) .*/\1/p' | sort -u)
}

# Each headless path: its arguments and what its standard output starts with.
while IFS='|' read -r name arguments output; do
    # shellcheck disable=SC2086 # the arguments are words
    traced $arguments
    [ "$status" = 0 ] || problem "$name ended with $status: $(cat "$scratch/err")"
    [ "$(head -c "${#output}" "$scratch/out")" = "$output" ] \
        || problem "$name printed \"$(head -c 80 "$scratch/out")\", expected \"$output\""
    # The trace itself is checked, so a loader that said nothing cannot pass for a clean run.
    grep -q '^libQt6Core\.so' <<<"$loaded" \
        || problem "$name: the loader's trace names no libQt6Core, so it cannot be judged: $loaded"
    gui=$(grep -E "^($gui_libraries)" <<<"$loaded" || true)
    [ -z "$gui" ] || problem "$name loaded GUI libraries: $(tr '\n' ' ' <<<"$gui")"
done <<EOF_CASES
--help|--help|Usage: kv330-vivido-vizid
--version|--version|kv330-vivido-vizid 1.1
--export-csv|--export-csv $scratch/history.csv|
EOF_CASES
[ "$(head -c 15 "$scratch/history.csv" 2>/dev/null)" = "measurement_id," ] \
    || problem "--export-csv wrote no CSV header: $(head -c 80 "$scratch/history.csv" 2>&1)"

# The controller library is still linked when the program is loaded, not when the windows are.
readelf -d "$program" | grep -q 'NEEDED.*\[libkv330\.so\]' \
    || problem "the program does not link libkv330.so at load time"

# The PDF needs the toolkit's painter: it comes, and writes its file.
traced --export-pdf "$scratch/report.pdf"
[ "$status" = 0 ] || problem "--export-pdf ended with $status: $(cat "$scratch/err")"
[ "$(head -c 5 "$scratch/report.pdf" 2>/dev/null)" = "%PDF-" ] || problem "--export-pdf wrote no PDF"

# A copy of the program with its controller library but without its windows' module, in
# the layout the program is installed in.
mkdir -p "$scratch/copy/bin" "$scratch/copy/lib/kv330-vivido-vizid"
cp "$program" "$scratch/copy/bin/"
cp "$(dirname "$bin_dir")/lib/kv330-vivido-vizid/libkv330.so" "$scratch/copy/lib/kv330-vivido-vizid/"
status=0
QT_QPA_PLATFORM=offscreen timeout 10 "$scratch/copy/bin/kv330-vivido-vizid" \
    >"$scratch/out" 2>"$scratch/err" || status=$?
[ "$status" = 1 ] || problem "without its windows' module the program ended with $status, expected 1"
grep -q '^kv330-vivido-vizid: cannot load the windows: .*No such file' "$scratch/err" \
    || problem "without its windows' module the program said: $(cat "$scratch/err")"
"$scratch/copy/bin/kv330-vivido-vizid" --version >/dev/null \
    || problem "without its windows' module --version fails"

[ "$problems" = 0 ] || exit 1
echo "headless paths: no GUI library loaded; the PDF and the windows come from the module"
