#!/bin/bash
# Names beyond ASCII on the command line of kq57-state.exe and kq57-prog.exe under Wine, in a
# working directory whose name is beyond ASCII too: each case against the Linux program, with
# the same exit status, output and files (Windows gives a program its arguments in the ANSI
# code page, in which 日本.txt is ??.txt). Then in a console: the message that names such a
# file, and the console's code page as it was after the program.
# Arguments: the Windows build, the Linux build, the run's Wine directory.
source "$(dirname "$0")/lib_win.sh"
win_setup "$@"
dir=$E2E_WORK/データ
windows_dir=$(win_path "$dir")
missing=$E2E_ROOT/no-adapter
# The directory as each platform names it, and COM2's device (a link to nothing on Linux, a
# port mapped to nothing under Wine).
cat >"$E2E_ROOT/normalise.sed" <<'SED'
s#@MISSING@ from the COM2 link#DEVICE#
s#, \\\\\.\\COM2#, DEVICE#
s#(COM2) \(([^)]*)\)#\1 (DEVICE)#
SED
sed -i "s#@MISSING@#$missing#" "$E2E_ROOT/normalise.sed"
normalise="s|${windows_dir//\\/\\\\}|$dir|g
$(cat "$E2E_ROOT/normalise.sed")"

# prepare: the directory as each case starts: kq57.ovl, and the profile 日本.txt made from it.
prepare() {
    rm -rf "$dir" && mkdir -p "$dir" && cd "$dir" || e2e_fail "cannot make $dir"
    "$E2E_BUILD/kq57-state" init >/dev/null && "$E2E_BUILD/kq57-state" export 日本.txt ||
        e2e_fail "no kq57.ovl or profile"
    sed 's/^Title Line = .*/Title Line = "ÜBER TITLE    "/' 日本.txt >"Ümlaut name.txt"
    ln -s "$missing" COM2 # for the Linux kq57-prog, which would open /dev/ttyS1 without it
}
win_map COM2="$missing"

# PROGRAM|ARGS (as the shell reads them)|the file the case writes, if any
cases='kq57-state|export 新しい.txt|新しい.txt
kq57-state|diff 日本.txt kq57.ovl|
kq57-state|diff 日本.txt "Ümlaut name.txt"|
kq57-state|import "Ümlaut name.txt"|kq57.ovl
kq57-state|diff 無い.txt kq57.ovl|
kq57-prog|verify 無い.txt --port COM2|
kq57-prog|write "Ümlaut name.txt" --port COM2|
kq57-prog|read -o 新しい/日本.txt --port COM2|'
while IFS='|' read -r program args written; do
    prepare
    eval "linux_run $program $args"
    [ -z "$written" ] || cp "$written" "$E2E_WORK/linux.out" 2>/dev/null
    prepare
    eval "win_run $program $args"
    [ -z "$written" ] || cp "$written" "$E2E_WORK/windows.out" 2>/dev/null
    cd "$E2E_WORK" || exit 1
    win_same_as_linux "$program $args" "$normalise"
    if [ -n "$written" ]; then
        e2e_check "$program $args: $written differs" \
            cmp -s linux.out <(win_normalise windows.out)
        rm -f linux.out windows.out
    fi
done <<<"$cases"

# In the console: the message, and the code page given back. (Wine's C library writes a
# stream's text to its console a byte at a time, and Wine's console shows a character split
# over two writes as U+FFFD, so the name itself is not compared here.)
prepare
e2e_start WINEPREFIX="$WIN_PREFIX" WINEDEBUG=-all wine cmd /c \
    "chcp & $(win_path "$WIN_BUILD/kq57-state.exe") diff 無い.txt kq57.ovl & chcp"
e2e_wait_exit
e2e_check "the message: $(e2e_screen | tr -s '\n' '|')" \
    e2e_screen_has ".txt: neither a profile nor a usable state file"
pages=$(e2e_screen | grep -c "^Active code page: ")
e2e_check "chcp twice: $(e2e_screen | tr -s '\n' '|')" [ "$pages" -eq 2 ]
e2e_check "the console's code page after the program as before: $(e2e_screen | tr -s '\n' '|')" \
    [ "$(e2e_screen | grep "^Active code page: " | sort -u | wc -l)" -eq 1 ]
e2e_finish
