# Shared by the end-to-end scripts (sourced, not run).

fail() {
    echo "FAIL: $*" >&2
    exit 1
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

# Starts the program in a working folder of its own under $scratch, with the input types
# $1 and $2 and the readout at 600,500, 400 x 300; sets program_pid and main_window.
start_program() {
    mkdir -p "$scratch/work" "$scratch/run"
    chmod 700 "$scratch/run"
    export KV330_SOCKET="$scratch/kv330.sock"
    export XDG_DATA_HOME="$scratch/data"
    export XDG_RUNTIME_DIR="$scratch/run"
    export XDG_CONFIG_HOME="$scratch/config"
    cd "$scratch/work"
    printf '[Input1]\nType=%s\n[Input2]\nType=%s\n[Display]\nSLeft=600\nSTop=500\nSWidth=400\nSHeight=300\n' \
        "$1" "$2" > KV330Settings.ini
    "$bin_dir/kv330-vivido-vizid" &
    program_pid=$!
    wait_for 100 test -S "$KV330_SOCKET" || fail "the program did not open the controller socket"
    main_window=$(xdotool search --sync --name '^KV330 Vivido Vizid 1\.1$' | head -n 1)
}
