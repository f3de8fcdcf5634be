#!/bin/bash
# Runs a Windows program of the cross build under Wine: ctest's emulator for the Windows tests.
#   wine-run.sh ROOT PROGRAM.exe [ARGS]
# ROOT holds the run's prefixes (build-win/wine; ./test.sh starts each run without it). The
# first caller makes the template with wineboot -i, the rest wait for it; the programs run in
# ROOT/units, a copy in which every COM port leads to a path that does not exist. The exit
# status is the program's.
set -u
root=$1
shift
source "$(dirname "${BASH_SOURCE[0]}")/wine_prefix.sh"

template=$(wine_template "$root") || exit 125
prefix=$root/units
# The server and its services (if none are running yet) are started here, one caller at a
# time, so that none of them holds the program's output, which ctest reads until every process
# holding it has ended.
(
    flock 9 || exit 1
    if [ ! -f "$prefix/.kq57-copied" ]; then
        wine_prefix_copy "$template" "$prefix" && touch "$prefix/.kq57-copied" || exit 1
    fi
    wine_server_start "$prefix"
) 9>"$root/units.lock" || {
    echo "cannot make the Wine prefix $prefix" >&2
    exit 125
}
WINEPREFIX=$prefix exec wine "$@"
