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

source "$(dirname "${BASH_SOURCE[0]}")/../../e2e/lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../wine_prefix.sh"

# Programs under Wine start slower than native ones (a new server, its services).
E2E_TIMEOUT=${E2E_TIMEOUT:-30}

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
    local template
    template=$(wine_template "$root") || e2e_fail "no Wine prefix template in $root"
    WIN_PREFIX=$E2E_ROOT/prefix
    wine_prefix_copy "$template" "$WIN_PREFIX" || e2e_fail "cannot copy the Wine prefix"
    wine_server_start "$WIN_PREFIX"
}

# The Linux harness's clean-up, with the prefix's server (and every program in it) ended first.
eval "e2e_cleanup_linux() $(declare -f e2e_cleanup | tail -n +2)"
e2e_cleanup() {
    [ -n "${WIN_PREFIX:-}" ] && [ -d "$WIN_PREFIX" ] && wine_server_end "$WIN_PREFIX"
    e2e_cleanup_linux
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
    local envs=()
    while [ $# -gt 0 ] && [[ $1 == [A-Za-z_]*=* ]]; do
        envs+=("$1")
        shift
    done
    local program=$1
    shift
    e2e_start "${envs[@]}" WINEPREFIX="$WIN_PREFIX" WINEDEBUG=-all WINEDLLOVERRIDES="$WINEDLLOVERRIDES" \
        wine "$WIN_BUILD/$program.exe" "$@"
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
        if ! diff <(sed -e "$script" "$E2E_ROOT/lin.$stream") \
            <(win_normalise "$E2E_ROOT/win.$stream" | sed -e "$script") >"$E2E_ROOT/diff"; then
            e2e_note_failure "$what: standard $stream differs (< Linux, > Windows):
$(cat "$E2E_ROOT/diff")"
        fi
    done
}

# win_cells [FILE]: the screen (or a saved capture-pane -e) as one line per cell,
# "column row glyph foreground background flags", colours as 0..15 (the terminal's default
# colours as -1).
win_cells() {
    if [ $# -eq 0 ]; then e2e_screen_escapes; else cat "$1"; fi | python3 "$(dirname "${BASH_SOURCE[0]}")/cells.py"
}
