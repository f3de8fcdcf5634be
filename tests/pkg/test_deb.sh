#!/bin/bash
# cpack -G DEB gives kq57_<version>_<arch>.deb with the project's version, both descriptions
# and a Depends line that covers exactly the libraries the binaries load. dpkg installs it
# into a scratch root, the programs and manual pages work from there, and dpkg -r leaves
# nothing behind. Arguments: build directory, version, programs.
source "$(dirname "$0")/lib.sh"
pkg_setup "$@"
for tool in cpack dpkg dpkg-deb dpkg-shlibdeps objdump man; do
    command -v $tool >/dev/null || {
        echo "FAIL: $tool is not installed (scripts/deps.sh installs it)"
        exit 1
    }
done

# Build the package into a directory of its own, away from the build tree's staging area.
arch=$(dpkg --print-architecture)
out=$(cd "$PKG_BUILD" && cpack -G DEB -B "$PKG_WORK/out" 2>&1) || {
    pkg_fail "cpack fails:
$out"
    pkg_finish
}
deb=$PKG_WORK/out/kq57_${PKG_VERSION}_$arch.deb
[ -f "$deb" ] || {
    pkg_fail "no $(basename "$deb"); cpack made: $(ls "$PKG_WORK/out")"
    pkg_finish
}

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kq57 ] || pkg_fail "Package is '$(field Package)'"
[ "$(field Version)" = "$PKG_VERSION" ] || pkg_fail "Version is '$(field Version)', not $PKG_VERSION"
[ "$(field Architecture)" = "$arch" ] || pkg_fail "Architecture is '$(field Architecture)'"
description=$(field Description)
summary=$(head -1 <<<"$description")
grep -q "KQ57" <<<"$summary" || pkg_fail "the short description '$summary' does not say what it is"
long_lines=$(tail -n +2 <<<"$description" | grep -c '[[:alpha:]]')
[ "$long_lines" -ge 3 ] || pkg_fail "the long description has $long_lines lines:
$description"
for p in "${PKG_PROGRAMS[@]}"; do
    grep -q -- "$p" <<<"$description" || pkg_fail "the long description does not name $p"
done

# Depends names exactly the packages that own the libraries the binaries need.
dpkg-deb -x "$deb" "$PKG_WORK/x"

# The documentation Debian asks of every package: the copyright in its machine-readable
# format, and a native package's changelog, compressed as gzip -9n makes it, whose latest
# entry is this version.
doc=$PKG_WORK/x/usr/share/doc/kq57
head -1 "$doc/copyright" 2>/dev/null | grep -q '^Format: .*copyright-format/1.0/$' ||
    pkg_fail "no machine-readable usr/share/doc/kq57/copyright: $(head -3 "$doc/copyright" 2>&1)"
if gzip -t "$doc/changelog.gz" 2>/dev/null; then
    top=$(gzip -dc "$doc/changelog.gz" | head -1)
    [ "$top" = "kq57 ($PKG_VERSION) unstable; urgency=medium" ] ||
        pkg_fail "the changelog's latest entry is '$top', not version $PKG_VERSION"
    gzip -dc "$doc/changelog.gz" | gzip -9n | cmp -s - "$doc/changelog.gz" ||
        pkg_fail "changelog.gz is not compressed as gzip -9n makes it"
else
    pkg_fail "no usr/share/doc/kq57/changelog.gz"
fi

# Each release's entry stands above the one before, with a higher version and a date no
# earlier; the README that comes with the package installs the package by its own name.
if gzip -t "$doc/changelog.gz" 2>/dev/null; then
    mapfile -t versions < <(gzip -dc "$doc/changelog.gz" | sed -n 's/^kq57 (\([^)]*\)).*/\1/p')
    mapfile -t dates < <(gzip -dc "$doc/changelog.gz" | sed -n 's/^ -- .*>  //p')
    [ "${#versions[@]}" -eq "${#dates[@]}" ] ||
        pkg_fail "the changelog has ${#versions[@]} entries but ${#dates[@]} sign-off lines"
    for ((i = 1; i < ${#versions[@]}; i++)); do
        dpkg --compare-versions "${versions[i - 1]}" gt "${versions[i]}" ||
            pkg_fail "changelog: ${versions[i - 1]} stands above ${versions[i]}"
        [ "$(date -d "${dates[i - 1]}" +%s)" -ge "$(date -d "${dates[i]}" +%s)" ] ||
            pkg_fail "changelog: ${versions[i - 1]} (${dates[i - 1]}) is dated before ${versions[i]}"
    done
fi
grep -qF "apt install ./build/kq57_${PKG_VERSION}_amd64.deb" "$doc/README.md" ||
    pkg_fail "the README installs $(grep -o 'apt install [^ ]*' "$doc/README.md" | head -1), not kq57_${PKG_VERSION}_amd64.deb"

# lintian, where it is installed (scripts/deps.sh installs it), finds no error.
if command -v lintian >/dev/null; then
    findings=$(lintian "$deb" 2>/dev/null)
    ! grep -q '^E:' <<<"$findings" || pkg_fail "lintian reports errors:
$findings"
else
    echo "note: lintian is not installed; the package is not checked with it"
fi
owners=$(for p in "${PKG_PROGRAMS[@]}"; do
    binary=$PKG_WORK/x/usr/bin/$p
    for lib in $(objdump -p "$binary" | awk '$1 == "NEEDED" { print $2 }'); do
        path=$(ldd "$binary" | awk -v lib="$lib" '$1 == lib { print $3 }')
        owner=$(dpkg -S "$path" 2>/dev/null || dpkg -S "$(realpath "$path")" 2>/dev/null)
        [ -n "$owner" ] || pkg_fail "$p needs $lib ($path), which no package owns"
        echo "${owner%%:*}"
    done
done | sort -u)
depends=$(field Depends | tr ',' '\n' | sed -E 's/^ *//; s/[ (:].*//' | sort -u)
[ -n "$depends" ] && [ "$depends" = "$owners" ] || pkg_fail "Depends does not match the libraries:
Depends: $(field Depends)
owners of the needed libraries: $(echo $owners)"

if [ "$(id -u)" -ne 0 ]; then
    [ "$PKG_FAILURES" -eq 0 ] || pkg_finish
    echo "SKIP: the package is right, but dpkg installs it as root only (CI runs as root)"
    exit 77
fi

# A scratch root whose dpkg database holds just the packages the dependencies name, as the
# host has them, so dpkg checks the versions in Depends against a real system.
root=$PKG_WORK/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
for p in $depends; do
    dpkg-query -s "$p" >>"$root/var/lib/dpkg/status" 2>/dev/null || pkg_fail "dependency $p is not installed here"
    echo >>"$root/var/lib/dpkg/status"
    : >"$root/var/lib/dpkg/info/$(dpkg-query -W -f='${binary:Package}' "$p").list"
done
# A host may keep dpkg from unpacking manual pages and documentation (path-exclude in
# dpkg.cfg.d, as in slim container images); the package's own contents are under test here.
out=$(dpkg --root="$root" --path-include='/usr/*' -i "$deb" 2>&1) || pkg_fail "dpkg -i fails:
$out"
! grep -qi 'warning' <<<"$out" || pkg_fail "dpkg -i warns:
$out"
[ "$(dpkg --root="$root" -s kq57 2>/dev/null | grep '^Status:')" = "Status: install ok installed" ] ||
    pkg_fail "kq57 is not installed in the scratch root"
pkg_check_tree "$root" usr
pkg_check_programs "$root/usr/bin" "$root/usr/share/man"

out=$(dpkg --root="$root" -r kq57 2>&1) || pkg_fail "dpkg -r fails:
$out"
left=$(cd "$root" && find . -mindepth 1 -not -path ./var -not -path ./var/lib -not -path './var/lib/dpkg*')
[ -z "$left" ] || pkg_fail "dpkg -r leaves behind:
$left"
! dpkg --root="$root" -s kq57 >/dev/null 2>&1 || pkg_fail "kq57 is still known to dpkg after dpkg -r"
pkg_finish
