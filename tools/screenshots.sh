#!/bin/bash
# Screenshots of the program under a virtual display: the main window before, during and
# after the introduction demo, the readout in both verdicts, the configuration dialog and
# the exchange timeline. Usage: tools/screenshots.sh [build dir] [out dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-"$root/build/release"}" && pwd)
out=$(mkdir -p "${2:-"$root/docs/screenshots"}" && cd "${2:-"$root/docs/screenshots"}" && pwd)
bin="$build/bin"
[ -x "$bin/kv330-vivido-vizid" ] || { echo "build the program first: $bin" >&2; exit 1; }

scratch=$(mktemp -d)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true; rm -rf "$scratch"' EXIT
Xvfb -displayfd 3 -screen 0 1400x1000x24 -nolisten tcp -noreset 3>"$scratch/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$scratch/display")"
export KV330_SOCKET="$scratch/kv330.sock" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config"
mkdir -p "$scratch/work"
cd "$scratch/work"
printf '[Input1]\nType=0\n[Input2]\nType=1\n[Display]\nSLeft=990\nSTop=0\nSWidth=400\nSHeight=300\n' \
    > KV330Settings.ini

shoot() { # window name pattern, file name
    local id
    id=$(xdotool search --sync --onlyvisible --name "$1" | head -n 1)
    xwd -id "$id" -silent | convert xwd:- "$out/$2"
    echo "$out/$2"
}

"$bin/kv330-vivido-vizid" &
pids+=($!)
main='^KV330 Vivido Vizid 1\.1$'
xdotool search --sync --onlyvisible --name "$main" >/dev/null
started=$(date +%s.%N)
at() { # waits until $1 seconds after the main window appeared
    sleep "$(awk -v s="$started" -v t="$1" -v now="$(date +%s.%N)" 'BEGIN { d = s + t - now; print (d > 0 ? d : 0) }')"
}
at 1; shoot "$main" main-waiting.png
for step in 1 2 3 4 5 6; do
    at $((1 + 2 * step)); shoot "$main" "main-demo-step-$step.png"
done
at 15; shoot "$main" main-after-demo.png

# Quiet moments before each script, so the simulator keeps its timing.
sleep 1
printf '0 0 1\n200 1 1\n500 1 0\n600 0 0\n' | "$bin/kv330-sim" script -
sleep 0.6; shoot '^Differential$' readout-acceptable.png
sleep 1
printf '0 0 1\n200 0 0\n250 1 0\n350 0 0\n' | "$bin/kv330-sim" script -
sleep 0.6; shoot '^Differential$' readout-early.png

main_id=$(xdotool search --onlyvisible --name "$main" | head -n 1)
xdotool mousemove --sync 98 100 click 1
sleep 0.8; shoot '^Input Configuration$' configuration.png
xdotool key Escape
sleep 0.3

xdotool windowfocus --sync "$main_id" key alt+t
sleep 0.5; shoot '^Exchange Timeline$' timeline.png
