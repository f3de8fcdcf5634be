# End-to-end harness for the Windows programs under Wine: the helpers of tests/e2e/lib.sh,
# with a Wine prefix of the test's own.
#
#   source "$(dirname "$0")/lib_win.sh"
#   win_setup "$@"                  # WIN_BUILD LINUX_BUILD WINE_ROOT (as ctest passes them)
#   e2e_state_init                  # kq57.ovl, made by the Linux kq57-state
#   e2e_sim_start --save mem.txt    # kq57-sim of the Linux build (E2E_SIM_DEV)
#   win_map COM1="$E2E_SIM_DEV"     # Wine's COM1 onto the simulator's pseudo-terminal
#   win_start kq57                  # kq57.exe under Wine in the 80 x 25 tmux session
#   win_run kq57-prog read -o a.txt # a Windows program without the terminal; WIN_STATUS
#   linux_run kq57-prog read -o a.txt; win_same_as_linux "read"   # same output, same status
#
# E2E_BUILD is the Linux build, so the Linux programs run beside the Windows ones on the same
# cases. The prefix is a copy of the run's template (wine_prefix.sh): every COM port leads to
# a path that does not exist until win_map points it somewhere; its server ends with the test.

# Programs under Wine start slower than native ones (a new server, its services).
E2E_TIMEOUT=${E2E_TIMEOUT:-30}
source "$(dirname "${BASH_SOURCE[0]}")/../../e2e/lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/platform_wine.sh"

win_setup() {
    local win_build=${1:?usage: $0 WIN_BUILD LINUX_BUILD WINE_ROOT} linux=${2:-} root=${3:-}
    WIN_BUILD=$(cd "$win_build" && pwd) || exit 1
    [ -x "$linux/kq57-sim" ] || {
        echo "FAIL: no kq57-sim in '$linux': the Windows tests need the Linux build beside" \
            "(cmake -S . -B build && cmake --build build; configure build-win with" \
            "-DKQ57_LINUX_BUILD_DIR=...)"
        exit 1
    }
    e2e_setup "$linux"
    wine_e2e_prefix "$root"
}

# win_map COMn=PATH ...: Wine's ports onto these paths, checked where the new server put them.
win_map() {
    local entry
    wine_map_ports "$WIN_PREFIX" "$@" || e2e_fail "cannot map $*"
    for entry in "$@"; do
        [ "$(wine_port_target "$WIN_PREFIX" "${entry%%=*}")" = "${entry#*=}" ] ||
            e2e_fail "Wine put ${entry%%=*} at '$(wine_port_target "$WIN_PREFIX" "${entry%%=*}")'"
    done
}

# win_path PATH: the Windows name of a path of this machine (Wine's drive Z: is the root).
win_path() { printf 'Z:%s\n' "${1//\//\\}"; }

# win_start [VAR=VALUE ...] PROGRAM [ARGS]: PROGRAM.exe of the Windows build under Wine in a
# fresh 80 x 25 session, in the working directory.
win_start() {
    local saved
    saved=$(declare -f e2e_command_for)
    e2e_command_for() { win_command_for "$1"; }
    e2e_start "$@"
    eval "$saved"
}

# win_run PROGRAM [ARGS]: PROGRAM.exe under Wine in the current directory, without the
# terminal; its standard output and error in $E2E_ROOT/win.out and win.err, WIN_STATUS its exit
# status. linux_run: the same program of the Linux build (lin.out, lin.err, LINUX_STATUS).
win_run() {
    local program=$1
    shift
    WINEPREFIX=$WIN_PREFIX wine "$WIN_BUILD/$program.exe" "$@" >"$E2E_ROOT/win.out" \
        2>"$E2E_ROOT/win.err" </dev/null
    WIN_STATUS=$?
}
linux_run() {
    local program=$1
    shift
    "$E2E_BUILD/$program" "$@" >"$E2E_ROOT/lin.out" 2>"$E2E_ROOT/lin.err" </dev/null
    LINUX_STATUS=$?
}

# win_normalise FILE: a Windows program's text as the Linux one writes it: lines end in LF
# (the C library of Windows writes CR LF to a text stream).
win_normalise() { sed 's/\r$//' "$1"; }

# win_same_as_linux CASE [SED_SCRIPT]: the last win_run and linux_run gave the same exit status,
# standard output and standard error; SED_SCRIPT (if given) is applied to both sides' texts,
# for what must differ (a device's name).
win_same_as_linux() {
    local what=$1 script=${2:-} stream
    [ "$WIN_STATUS" -eq "$LINUX_STATUS" ] ||
        e2e_note_failure "$what: exit status $WIN_STATUS on Windows, $LINUX_STATUS on Linux"
    for stream in out err; do
        if ! diff <(sed -E -e "$script" "$E2E_ROOT/lin.$stream") \
            <(win_normalise "$E2E_ROOT/win.$stream" | sed -E -e "$script") >"$E2E_ROOT/diff"; then
            e2e_note_failure "$what: standard $stream differs (< Linux, > Windows):
$(cat "$E2E_ROOT/diff")"
        fi
    done
}

# win_screen_escapes: the screen with its attributes, every cell of every row (-N: trailing
# blanks too, which carry their background).
win_screen_escapes() { e2e_tmux capture-pane -p -e -N -t "$E2E_SESSION"; }

# win_cells [FILE]: the screen (or a saved win_screen_escapes) as one line per cell,
# "column row glyph foreground background flags", colours as 0..15 (the terminal's default
# colours as -1).
win_cells() {
    if [ $# -eq 0 ]; then win_screen_escapes; else cat "$1"; fi |
        python3 "$(dirname "${BASH_SOURCE[0]}")/cells.py"
}

# --- kq57-sim behind Wine's COM1.
# win_sim_start [ARGS]: a simulator of the Linux build, and Wine's COM1 onto its
# pseudo-terminal (E2E_SIM_DEV).
win_sim_start() {
    e2e_sim_start "$@"
    win_map COM1="$E2E_SIM_DEV"
}

# win_session TRACE [FROM_LINE]: the pager's events in a simulator trace from line FROM_LINE on,
# as "handshake,password 0000 accepted,read 47,...,end of session,".
WIN_EVENTS='handshake|password [0-9A-F]{4} (accepted|rejected)|(read|write) word [0-9]+|end of session'
win_session() {
    tail -n +"${2:-1}" "$1" | grep -v "memory saved" | grep -oE "$WIN_EVENTS" | sed 's/ word / /' |
        tr '\n' ,
}
# win_trace_count TRACE FROM_LINE PATTERN: how many lines from FROM_LINE on match PATTERN.
win_trace_count() { tail -n +"$2" "$1" | grep -c -- "$3"; }
win_trace_has() { [ "$(win_trace_count "$1" "$2" "$3")" -ge "$4" ]; }
# The next line of a trace, where a session begins that is still to come.
win_trace_mark() { echo $(($(wc -l <"$1") + 1)); }


# win_quit WHAT: Esc, then the program must end with status 0 and leave the terminal as it was.
# A program that does not end is a failure noted for the end of the test, and is ended with
# the prefix's server, so that the checks after it still run.
win_quit() {
    local deadline=$((SECONDS + E2E_TIMEOUT))
    e2e_send Escape
    until [ -s "$E2E_RUN/status" ]; do
        if [ "$SECONDS" -ge "$deadline" ]; then
            e2e_note_failure "$1: still running $E2E_TIMEOUT s after Esc (screen: $(e2e_screen | tr -s ' \n' '  '))"
            wine_server_end "$WIN_PREFIX"
            wine_server_start "$WIN_PREFIX"
            return
        fi
        sleep 0.02
    done
    E2E_STATUS=$(cat "$E2E_RUN/status")
    e2e_check "$1: exit status $E2E_STATUS after Esc" [ "$E2E_STATUS" -eq 0 ]
    e2e_check "$1: terminal restored" e2e_terminal_restored
}
