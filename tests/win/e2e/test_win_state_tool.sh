#!/bin/bash
# kq57-state.exe under Wine against the Linux kq57-state on the same cases: init (new, refused,
# --force), show, show --reveal, check on a good, a damaged, a short and a missing file, export,
# the help and the version, and usage errors (a command, a word and an option that are not
# there). Standard output and error (lines ending in LF)
# and the exit status must be the same, and so must the kq57.ovl each leaves. Only the working
# directory's name differs (Z:\tmp\... under Wine for /tmp/...), and is made the same.
# Arguments: the Windows build, the Linux build, the run's Wine directory.
source "$(dirname "$0")/lib_win.sh"
win_setup "$@"

# prepare DIR SETUP: the state file as the case starts (the Linux tool makes it for both).
prepare() {
    rm -rf "$1" && mkdir -p "$1" && cd "$1" || e2e_fail "cannot make $1"
    case $2 in
    none) ;;
    good) "$E2E_BUILD/kq57-state" init >/dev/null ;;
    damaged) "$E2E_BUILD/kq57-state" init >/dev/null &&
        printf '\x41' | dd of=kq57.ovl bs=1 seek=20 conv=notrunc status=none ;;
    short) "$E2E_BUILD/kq57-state" init >/dev/null && truncate -s 100 kq57.ovl ;;
    text) printf 'user data' >kq57.ovl ;;
    esac
}

# SETUP|ARGS (split at blanks)
cases='none|init
text|init
text|init --force
good|show
good|show --reveal
good|check
damaged|check
damaged|show
short|check
none|check
none|show
good|export
good|export out.txt
good|--version
good|--help
good|check --help
good|frobnicate
good|show extra
good|show --frobnicate'
# Both run in the same directory, one after the other: the Windows tool names it as Wine does.
dir=$E2E_WORK/case
windows_dir=$(win_path "$dir")
same_name="s|${windows_dir//\\/\\\\}|$dir|g"
while IFS='|' read -r setup args; do
    prepare "$dir" "$setup"
    # shellcheck disable=SC2086
    linux_run kq57-state $args
    rm -rf "$E2E_WORK/linux" && mv "$dir" "$E2E_WORK/linux"
    prepare "$dir" "$setup"
    # shellcheck disable=SC2086
    win_run kq57-state $args
    rm -rf "$E2E_WORK/windows" && mv "$dir" "$E2E_WORK/windows"
    cd "$E2E_WORK" || exit 1
    win_same_as_linux "$setup: kq57-state $args" "$same_name"
    if [ -e linux/kq57.ovl ] || [ -e windows/kq57.ovl ]; then
        e2e_check "$setup: kq57-state $args: kq57.ovl differs" cmp -s linux/kq57.ovl windows/kq57.ovl
    fi
    if [ -e linux/out.txt ] || [ -e windows/out.txt ]; then
        e2e_check "$setup: kq57-state $args: out.txt differs" \
            cmp -s linux/out.txt <(win_normalise windows/out.txt)
    fi
done <<<"$cases"
e2e_finish
