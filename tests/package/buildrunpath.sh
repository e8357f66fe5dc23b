#!/bin/sh
# The programs of the build folder look for their libraries only where they mean to: an
# empty or relative element of a RUNPATH would make the loader search the current folder,
# so a library planted where the program is started would be run.
#
#   buildrunpath.sh <folder holding kv330-vivido-vizid and kv330-sim>
#
# The windows' module, which the program loads from its private library folder, is held to
# the same rule.
set -eu
status=0
for program in "$1/kv330-vivido-vizid" "$1/kv330-sim" \
    "$1/../lib/kv330-vivido-vizid/libkv330-vivido-vizid-windows.so"; do
    runpath=$(readelf -d "$program" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]$/\1/p')
    [ -n "$runpath" ] || continue
    # Every element, empty ones too ("a::b" has one between) and the one before the end.
    if printf '%s:' "$runpath" | tr ':' '\n' | grep -qv '^/\|^\$ORIGIN$\|^\$ORIGIN/'; then
        echo "FAIL: $program has RUNPATH \"$runpath\": an empty or relative element searches the current folder" >&2
        status=1
    fi
done
[ "$status" = 0 ] && echo "build RUNPATHs: absolute or \$ORIGIN only"
exit "$status"
