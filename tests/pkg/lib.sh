# shellcheck shell=bash
# Checks shared by the install and package tests: what an installation holds, and that the
# installed programs work from there.
#
#   source "$(dirname "$0")/lib.sh"
#   pkg_setup "$@"                         # BUILD_DIR VERSION PROGRAM...; makes $PKG_WORK
#   pkg_check_tree ROOT PREFIX_IN_ROOT     # exactly the expected files under ROOT/PREFIX
#   pkg_check_programs BIN_DIR MAN_DIR     # --version, kq57-state init/check, completion, man
#   pkg_finish

set -u
export LC_ALL=C.UTF-8 MANWIDTH=80
PKG_FAILURES=0
pkg_fail() { echo "FAIL: $*"; PKG_FAILURES=$((PKG_FAILURES + 1)); }

pkg_setup() {
    PKG_BUILD=$(cd "${1:?usage: $0 BUILD_DIR VERSION PROGRAM...}" && pwd) || exit 1
    PKG_VERSION=${2:?usage: $0 BUILD_DIR VERSION PROGRAM...}
    shift 2
    PKG_PROGRAMS=("$@")
    PKG_WORK=$(mktemp -d /tmp/kq57-pkg-XXXXXX)
    trap 'rm -rf "$PKG_WORK"' EXIT
}

# The files an installation holds, relative to its prefix: the programs, their pages and
# bash completions, the README, the copyright and the changelog; no tests, benchmark or fuzz
# targets.
pkg_expected_files() {
    local p
    for p in "${PKG_PROGRAMS[@]}"; do
        echo "bin/$p"
        echo "share/man/man1/$p.1.gz"
        echo "share/bash-completion/completions/$p"
    done
    echo "share/doc/kq57/README.md"
    echo "share/doc/kq57/copyright"
    echo "share/doc/kq57/changelog.gz"
}

# pkg_check_tree ROOT PREFIX: everything under ROOT is below PREFIX and is what is expected.
pkg_check_tree() {
    local root=$1 prefix=$2 got want
    got=$(cd "$root" && find . -path ./var/lib/dpkg -prune -o \( -type f -o -type l \) -print | sed 's|^\./||' | sort)
    want=$(pkg_expected_files | sed "s|^|${prefix:+$prefix/}|" | sort)
    [ "$got" = "$want" ] || pkg_fail "installed files differ from the expected ones:
$(diff <(echo "$want") <(echo "$got"))"
}

# pkg_has_version PROGRAM: its --help offers --version as an option of its own (not the
# simulator's old '--version XY'), so --version must work.
pkg_has_version() {
    timeout 10 "$1" --help </dev/null 2>/dev/null |
        grep -qE -- '--version($|[^ [:alnum:]-]| {2,}| [^[:upper:]])'
}

# pkg_check_programs BIN_DIR MAN_DIR: the installed programs run from there.
pkg_check_programs() {
    local bin=$1 man=$2 p out status
    for p in "${PKG_PROGRAMS[@]}"; do
        [ -x "$bin/$p" ] || pkg_fail "$bin/$p is not an executable"
        if pkg_has_version "$bin/$p"; then
            out=$(timeout 10 "$bin/$p" --version </dev/null 2>&1)
            status=$?
            [ "$status" -eq 0 ] && grep -qE "(^|[^0-9.])${PKG_VERSION//./\\.}([^0-9.]|\$)" <<<"$out" ||
                pkg_fail "'$p --version' exits with $status and prints '$out', not version $PKG_VERSION"
        else
            echo "NOTE: $p does not offer --version yet; not checked"
        fi
    done

    # kq57-state init makes a state file that kq57 itself would accept.
    mkdir -p "$PKG_WORK/state" && cd "$PKG_WORK/state" || exit 1
    out=$("$bin/kq57-state" init 2>&1) || pkg_fail "kq57-state init fails: $out"
    [ "$(stat -c %s kq57.ovl 2>/dev/null)" = 142 ] || pkg_fail "kq57-state init made no 142-byte kq57.ovl"
    out=$("$bin/kq57-state" check 2>&1) || pkg_fail "kq57-state check fails after init: $out"
    cd "$PKG_WORK" || exit 1

    # Each program's completion, loaded as bash-completion loads it, completes its options
    # from the installed program.
    local completions=$bin/../share/bash-completion/completions
    for p in "${PKG_PROGRAMS[@]}"; do
        out=$(PATH="$bin:$PATH" bash -c 'source "$1" && compopt() { :; } &&
            COMP_WORDS=("$2" --he) COMP_CWORD=1 && _kq57_complete && echo "${COMPREPLY[*]}"' \
            _ "$completions/$p" "$p" 2>&1)
        [ "$out" = --help ] || pkg_fail "the completion of $p installed in $completions offers '$out' for --he"
    done

    # man finds every page in the installed tree and shows it.
    for p in "${PKG_PROGRAMS[@]}"; do
        out=$(man -M "$man" "$p" 2>&1)
        status=$?
        [ "$status" -eq 0 ] && grep -qE "^ +$p +- " <<<"$out" ||
            pkg_fail "'man $p' from $man exits with $status and shows:
$(head -5 <<<"$out")"
    done
}

pkg_finish() {
    [ "$PKG_FAILURES" -eq 0 ] && echo "PASS: $(basename "$0" .sh)"
    [ "$PKG_FAILURES" -eq 0 ]
    exit $?
}
