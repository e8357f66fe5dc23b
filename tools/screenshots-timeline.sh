#!/bin/sh
# Pictures of the exchange timeline window (takeover within the tolerance, early takeover,
# ignored differential) for a look by eye. Usage: screenshots-timeline.sh [build dir] [out dir]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build/screenshots"}
out=${2:-"$build/screenshots"}
if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKV_BUILD_BENCHMARKS=OFF
fi
cmake --build "$build" --target timelineshots -j2
QT_QPA_PLATFORM=offscreen "$build/bin/timelineshots" "$out"
ls -1 "$out"/timeline-*.png
