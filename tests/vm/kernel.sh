#!/bin/bash
# Debian's 6.1 kernel for the VM tests, unpacked (not installed) into DIR and kept there: a
# second run finds it and downloads nothing. Prints the unpacked tree's path.
# Usage: kernel.sh DIR
set -euo pipefail
dir=${1:?usage: kernel.sh DIR}
# The 6.1 image package the distribution's kernel metapackage names now.
image_package() {
    apt-cache depends linux-image-amd64 2>/dev/null |
        sed -n 's/^ *Depends: \(linux-image-6\.1[^ ]*-amd64\)$/\1/p' | head -n 1
}
package=$(image_package)
# A fresh system may have no package lists yet.
if [ -z "$package" ] && [ "$(id -u)" -eq 0 ]; then
    apt-get update -qq >&2 && package=$(image_package)
fi
if [ -z "$package" ]; then
    cached=$(ls -d "$dir"/linux-image-6.1*-amd64 2>/dev/null | tail -n 1)
    [ -n "$cached" ] && [ -f "$cached/unpacked" ] && { echo "$cached"; exit 0; }
    echo "no linux-image-6.1*-amd64 package known to apt: run 'apt-get update'" >&2
    exit 1
fi
tree=$dir/$package
mkdir -p "$dir"
exec 9>"$dir/lock" # the tests of both ports may start at once
flock 9
if [ ! -f "$tree/unpacked" ]; then
    mkdir -p "$dir/download"
    rm -rf "$tree" "$dir/download"/*.deb
    (cd "$dir/download" && apt-get download -q "$package" 2>&1 | grep -v '^W: Download is performed unsandboxed' >&2) || true
    deb=$(ls "$dir/download/${package}"_*.deb 2>/dev/null | head -n 1)
    [ -n "$deb" ] || { echo "apt-get download $package failed" >&2; exit 1; }
    dpkg-deb -x "$deb" "$tree"
    rm -f "$deb"
    touch "$tree/unpacked"
fi
echo "$tree"
