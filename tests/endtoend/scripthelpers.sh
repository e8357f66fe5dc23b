# Shared by the end-to-end scripts (sourced, not run). The scripts set $scratch and clean up
# the processes whose ids these helpers leave in xvfb_pid, wm_pid and program_pid, most of
# them through begin_script.

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# A scratch folder, and on exit: the program (and the processes in other_pids) killed, the
# display stopped and the folder removed.
begin_script() {
    scratch=$(mktemp -d)
    xvfb_pid=""
    wm_pid=""
    program_pid=""
    other_pids=()
    trap end_script EXIT
}
end_script() {
    local pid
    for pid in "$program_pid" "${other_pids[@]}"; do
        [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
    done
    stop_display
    rm -rf "$scratch"
}

# Waits up to $1 tenths of a second for the command that follows to succeed.
wait_for() {
    local tenths=$1
    shift
    for _ in $(seq "$tenths"); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# A virtual display of 1280 x 1024 with a window manager on it, as on a real desktop; sets
# DISPLAY, xvfb_pid and wm_pid.
start_display() {
    # -noreset: the server would otherwise start over whenever its last client leaves, and
    # refuse the next one for a moment (a window manager started right after a check).
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$scratch/display" 2>/dev/null &
    xvfb_pid=$!
    wait_for 100 test -s "$scratch/display" || fail "the virtual display did not start"
    export DISPLAY=":$(cat "$scratch/display")"
    start_window_manager
}

# Ends the window manager and the virtual display started here, and waits for them: a display
# started next could otherwise be reached while this one goes down.
stop_display() {
    local pid
    for pid in "${wm_pid:-}" "${xvfb_pid:-}"; do
        [ -n "$pid" ] || continue
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
}

# Starts a reparenting window manager (openbox) on $DISPLAY, with its own files under
# $scratch (themes in $scratch/wm/themes), and waits until it manages the screen; sets
# wm_pid. Arguments go to openbox.
start_window_manager() {
    mkdir -p "$scratch/wm"
    XDG_CONFIG_HOME="$scratch/wm" XDG_CACHE_HOME="$scratch/wm" XDG_DATA_HOME="$scratch/wm" \
        openbox --sm-disable "$@" >"$scratch/wm/log" 2>&1 &
    wm_pid=$!
    wait_for 100 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' \
        || fail "the window manager did not start: $(cat "$scratch/wm/log")"
}

# Starts the program in a working folder of its own under $scratch with the settings file as
# it is there; sets program_pid and main_window.
launch_program() {
    mkdir -p "$scratch/work" "$scratch/run"
    chmod 700 "$scratch/run"
    export KV330_SOCKET="$scratch/kv330.sock"
    export XDG_DATA_HOME="$scratch/data"
    export XDG_RUNTIME_DIR="$scratch/run"
    export XDG_CONFIG_HOME="$scratch/config"
    cd "$scratch/work"
    "$bin_dir/kv330-vivido-vizid" &
    program_pid=$!
    wait_for 100 test -S "$KV330_SOCKET" || fail "the program did not open the controller socket"
    main_window=$(xdotool search --sync --onlyvisible --name '^KV330 Vivido Vizid 1\.1$' | head -n 1)
}

# Starts the program with the input types $1 and $2 and the readout at 600,500, 400 x 300;
# sets program_pid and main_window.
start_program() {
    mkdir -p "$scratch/work"
    printf '[Input1]\nType=%s\n[Input2]\nType=%s\n[Display]\nSLeft=600\nSTop=500\nSWidth=400\nSHeight=300\n' \
        "$1" "$2" >"$scratch/work/KV330Settings.ini"
    launch_program
}

# The colour of a pixel in the bottom strip of the readout that start_program places, which
# takes the verdict's colour, as "#RRGGBB".
readout_colour() {
    xwd -root -silent | convert xwd:- -crop 1x1+610+790 -depth 8 txt:- | tail -n 1 \
        | grep -o '#[0-9A-F]\{6\}'
}
readout_shows() {
    [ "$(readout_colour)" = "$1" ]
}

# The outer frame of a window as "left top width height": its ancestor just below the root,
# which is the window manager's frame (or the window itself where nothing frames it).
outer_frame() {
    local window=$1 parent root
    root=$(xwininfo -root | awk '/Window id:/ { print $4 }')
    while parent=$(xwininfo -children -id "$window" | awk '/Parent window id:/ { print $4 }') \
        && [ -n "$parent" ] && [ "$parent" != "$root" ]; do
        window=$parent
    done
    window_area "$window"
}
# A window's own area on the screen (without the frame) as "left top width height".
window_area() {
    xwininfo -id "$1" | awk '
        /Absolute upper-left X:/ { x = $4 }
        /Absolute upper-left Y:/ { y = $4 }
        /^ *Width:/ { w = $2 }
        /^ *Height:/ { h = $2 }
        END { print x, y, w, h }'
}

# A key's value in one section of the settings file in the working folder.
setting() {
    tr -d '\r' <"$scratch/work/KV330Settings.ini" | awk -F= -v section="[$1]" -v key="$2" '
        /^\[/ { inside = ($0 == section); next }
        inside && $1 == key { print substr($0, length(key) + 2); found = 1; exit }
        END { exit !found }'
}

# Folders of the script's own for lanes started by --lane: each lane's socket is named for it
# in the runtime folder (none is given by hand), the journals and settings of all of them
# side by side; the script goes on in the working folder.
use_lane_folders() {
    unset KV330_SOCKET
    export XDG_RUNTIME_DIR="$scratch/run"
    export XDG_DATA_HOME="$scratch/data"
    export XDG_CONFIG_HOME="$scratch/config"
    mkdir -p "$scratch/run" "$scratch/work"
    chmod 700 "$scratch/run"
    cd "$scratch/work"
}
# The session journal's lines, every day's.
journal() {
    cat "$XDG_DATA_HOME"/*/journal-*.csv 2>/dev/null
}
# The named columns of the CSV lines on standard input, joined by commas. The header names
# them: the first line, and any later one that begins as it does (day files joined), so a
# script never counts commas to find a column.
csv_fields() {
    awk -F, -v names="$*" '
        BEGIN { wanted = split(names, name, " ") }
        NR == 1 { header = $1 }
        $1 == header { delete column; for (i = 1; i <= NF; ++i) column[$i] = i; next }
        {
            out = ""
            for (k = 1; k <= wanted; ++k)
                out = out (k > 1 ? "," : "") (name[k] in column ? $(column[name[k]]) : "")
            print out
        }'
}
# The named columns of the journal's records of one kind ("event", "differential", ...),
# in order, a line each.
journal_records() {
    local kind=$1
    shift
    journal | csv_fields record "$@" | awk -F, -v kind="$kind" '$1 == kind { print substr($0, length(kind) + 2) }'
}
# The edges from one source ("controller" or "keyboard") in the journal text on standard
# input, in order, as "Down2 Down1 Up1 Up2 ".
edges_of() {
    csv_fields record source edge input \
        | awk -F, -v source="$1" '$1 == "event" && $2 == source { printf "%s%s ", $3, $4 }'
}
# The same for the session journal.
journal_edges() {
    journal | edges_of "$1"
}
# How many edges of one kind (e.g. Up1) from one source the journal holds.
edge_count() {
    journal_edges "$1" | tr ' ' '\n' | grep -c "^$2\$" || true
}
