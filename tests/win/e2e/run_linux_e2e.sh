#!/bin/bash
# Runs one of the Linux end-to-end tests (tests/e2e/test_*.sh) with the Windows programs under
# Wine in place of the Linux ones (platform_wine.sh), kq57-sim and the rest from the Linux
# build.
#   run_linux_e2e.sh WIN_BUILD LINUX_BUILD WINE_ROOT TEST_SCRIPT
here=$(cd "$(dirname "$0")" && pwd)
KQ57_WIN_BUILD=$(cd "${1:?usage: run_linux_e2e.sh WIN_BUILD LINUX_BUILD WINE_ROOT SCRIPT}" && pwd)
KQ57_WINE_ROOT=$3
KQ57_E2E_PLATFORM=$here/platform_wine.sh
# Programs under Wine start slower than native ones (a new server, its services).
E2E_TIMEOUT=${E2E_TIMEOUT:-30}
export KQ57_WIN_BUILD KQ57_WINE_ROOT KQ57_E2E_PLATFORM E2E_TIMEOUT
[ -x "$2/kq57-sim" ] || {
    echo "FAIL: no kq57-sim in '$2': the Windows tests need the Linux build beside"
    exit 1
}
exec bash "$4" "$2"
