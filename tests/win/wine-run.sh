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
(
    flock 9 || exit 1
    [ -f "$prefix/.kq57-copied" ] && exit 0
    wine_prefix_copy "$template" "$prefix" && touch "$prefix/.kq57-copied"
) 9>"$root/units.lock" || {
    echo "cannot make the Wine prefix $prefix" >&2
    exit 125
}
# A server of its own output (if none is running yet) before the program, whose output ctest
# reads until every process holding it has ended.
wine_server_start "$prefix"
WINEPREFIX=$prefix exec wine "$@"
