# kq57 under Wine in the harness of tests/e2e/lib.sh. Sourced by lib_win.sh for the tests of
# tests/win/e2e/, and by lib.sh itself when KQ57_E2E_PLATFORM names this file, which makes
# the Linux end-to-end tests run the Windows programs (run_linux_e2e.sh): each program a test
# starts in tmux (e2e_start) is then PROGRAM.exe of KQ57_WIN_BUILD under Wine, in a prefix of
# the test's own, whose COM1 and COM2 are the working directory's COM1 and COM2, the links
# the tests make for the Linux kq57 (kq57-sim --link, ln -s); kq57-sim and the programs a test
# runs itself stay the Linux build's.

source "$(dirname "${BASH_SOURCE[0]}")/../wine_prefix.sh"

# wine_e2e_prefix WINE_ROOT: WIN_PREFIX, the test's copy of the run's template, its server up.
wine_e2e_prefix() {
    local template
    template=$(wine_template "$1") || e2e_fail "no Wine prefix template in $1"
    WIN_PREFIX=$E2E_ROOT/prefix
    wine_prefix_copy "$template" "$WIN_PREFIX" || e2e_fail "cannot copy the Wine prefix"
    wine_server_start "$WIN_PREFIX"
}

# win_command_for PROGRAM: E2E_COMMAND, the words that run PROGRAM.exe of WIN_BUILD under Wine.
win_command_for() {
    E2E_COMMAND=(env WINEPREFIX="$WIN_PREFIX" WINEDEBUG=-all WINEDLLOVERRIDES="$WINEDLLOVERRIDES"
        wine "$WIN_BUILD/$1.exe")
}

# The harness's clean-up, with the prefix's server (and every program in it) ended first.
eval "e2e_cleanup_linux() $(declare -f e2e_cleanup | tail -n +2)"
e2e_cleanup() {
    [ -n "${WIN_PREFIX:-}" ] && [ -d "$WIN_PREFIX" ] && wine_server_end "$WIN_PREFIX"
    e2e_cleanup_linux
}

if [ "${KQ57_E2E_PLATFORM:-}" = "${BASH_SOURCE[0]}" ]; then
    WIN_BUILD=${KQ57_WIN_BUILD:?the Windows build}
    eval "e2e_setup_linux() $(declare -f e2e_setup | tail -n +2)"
    e2e_setup() {
        e2e_setup_linux "$@"
        wine_e2e_prefix "${KQ57_WINE_ROOT:?the Wine directory}"
        wine_map_ports "$WIN_PREFIX" COM1="$E2E_WORK/COM1" COM2="$E2E_WORK/COM2" ||
            e2e_fail "cannot map COM1 and COM2"
    }
    e2e_command_for() {
        if [ -f "$WIN_BUILD/$1.exe" ]; then
            win_command_for "$1"
        else
            E2E_COMMAND=("$1")
        fi
    }
fi
