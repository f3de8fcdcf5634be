#!/bin/bash
# Makes sure the Debian packages the build, the demo and the tests need are installed.
# As root it installs what is missing with apt-get; otherwise it names the packages.
set -euo pipefail

# dpkg-dev and file: cpack works out the package dependencies; groff-base and man-db:
# the manual page checks; lintian: the package check; qemu-system-x86 and busybox-static: the
# virtual machine's tests; the mingw-w64 cross compiler, Wine and googletest's sources: the
# Windows build and its tests.
packages=(g++ cmake make libncurses-dev libgtest-dev tmux python3 procps clang libclang-rt-14-dev
    dpkg-dev file groff-base man-db lintian qemu-system-x86 busybox-static
    g++-mingw-w64-x86-64-posix wine wine64 googletest)
[ "${1:-}" = "--runtime" ] && packages=(g++ cmake make libncurses-dev)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
    echo "These Debian packages are missing: ${missing[*]}" >&2
    echo "Install them with:  sudo apt-get install ${missing[*]}" >&2
    exit 1
fi
