#!/bin/bash
# The Windows zip as cpack makes it: kq57-VERSION-win64.zip with one folder of that name
# holding exactly the three programs, README, the copyright and the manual pages of the three
# as text (CR LF lines, no overstrikes); programs that need no DLL but Windows' own and that
# answer --version with the project's version under Wine.
# Arguments: the Windows build, the version, the run's Wine directory.
set -u
build=$(cd "${1:?usage: test_zip.sh WIN_BUILD VERSION WINE_ROOT}" && pwd)
version=$2
root=$3
here=$(dirname "$0")
work=$(mktemp -d /tmp/kq57-zip-XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

name=kq57-$version-win64
(cd "$work" && cpack -G ZIP --config "$build/CPackConfig.cmake" -B "$work/out" >cpack.log 2>&1) || {
    cat "$work/cpack.log"
    fail "cpack -G ZIP failed"
    exit 1
}
zip=$work/out/$name.zip
[ -f "$zip" ] || {
    fail "no $name.zip: $(ls "$work/out")"
    exit 1
}
echo "zip: $name.zip, $(stat -c %s "$zip") bytes"

python3 - "$zip" "$work/unpacked" <<'EOF' || fail "the zip's entries"
import sys, zipfile
zip, dest = sys.argv[1], sys.argv[2]
folder = zip.rsplit("/", 1)[1][:-len(".zip")]
expected = {"kq57.exe", "kq57-state.exe", "kq57-prog.exe", "README.txt", "COPYRIGHT.txt",
            "kq57.txt", "kq57-state.txt", "kq57-prog.txt"}
with zipfile.ZipFile(zip) as z:
    names = {n for n in z.namelist() if not n.endswith("/")}
    z.extractall(dest)
want = {folder + "/" + n for n in expected}
for n in sorted(names - want):
    print("FAIL: unexpected entry", n)
for n in sorted(want - names):
    print("FAIL: missing entry", n)
sys.exit(0 if names == want else 1)
EOF
unpacked=$work/unpacked/$name
[ -d "$unpacked" ] || exit 1

# Text files for Notepad: every line ends in CR LF, no backspace (groff's bold and underline).
for text in "$unpacked"/*.txt; do
    file=$(basename "$text")
    [ "$(grep -c $'[^\r]$' "$text")" -eq 0 ] && [ "$(grep -c '^$' "$text")" -eq 0 ] ||
        fail "$file: a line without CR LF"
    ! grep -q $'\b' "$text" || fail "$file: backspaces"
done
cmp -s <(sed 's/\r$//' "$unpacked/README.txt") "$here/../../README.md" ||
    fail "README.txt is not README.md"
for program in kq57 kq57-state kq57-prog; do
    page=$unpacked/$program.txt
    grep -qi "^${program}(1)" "$page" || fail "$program.txt: no manual page heading"
    grep -q "^NAME" "$page" || fail "$program.txt: no NAME section"
    grep -qF "$version" "$page" || fail "$program.txt: no version $version"
done

# Windows' own DLLs only: the C and C++ runtimes and the threads are linked in.
for program in kq57 kq57-state kq57-prog; do
    exe=$unpacked/$program.exe
    dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr '[:upper:]' '[:lower:]')
    for dll in $dlls; do
        case $dll in
        kernel32.dll | advapi32.dll | user32.dll | setupapi.dll | msvcrt.dll | cfgmgr32.dll) ;;
        *) fail "$program.exe needs $dll" ;;
        esac
    done
    got=$(bash "$here/wine-run.sh" "$root" "$exe" --version | tr -d '\r')
    [ "$got" = "$program $version" ] || fail "$program.exe --version: '$got'"
done

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo PASS
