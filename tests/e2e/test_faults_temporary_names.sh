#!/bin/bash
# Someone who may make entries in kq57.ovl's directory (another user of a sticky 1777 one
# too) makes every temporary name of the old predictable form for the running kq57,
# kq57.ovl.PID-0.tmp to -99.tmp, some as files, some as symlinks to a file of theirs: F1 and
# F3 still save (the names are random), and every entry made beforehand is left as it was.
# Argument: the build directory.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
e2e_state_init 9600 # the line's time is not the subject here
cd "$E2E_WORK" || exit 1
chmod 1777 .
e2e_sim_start --link COM1
show() { (cd "$E2E_WORK" && "$E2E_BUILD/kq57-state" show); }
printf 'theirs\n' >"$E2E_ROOT/theirs.txt"

e2e_start kq57
e2e_wait_for "Esc: quit"
for n in $(seq 0 99); do
    if [ $((n % 2)) -eq 0 ]; then
        printf 'blocker %s\n' "$n" >"kq57.ovl.$E2E_PID-$n.tmp"
    else
        ln -s "$E2E_ROOT/theirs.txt" "kq57.ovl.$E2E_PID-$n.tmp"
    fi
done
[ "$(id -u)" -eq 0 ] && chown -h 65534:65534 kq57.ovl."$E2E_PID"-*.tmp # another user's
made=$(ls -l kq57.ovl."$E2E_PID"-*.tmp | sha256sum)

e2e_send F1
e2e_wait_for "[COM2]"
e2e_send F1
e2e_wait_for "[COM1]"
e2e_type "RANDOM"
e2e_send F3
e2e_wait_status "  Write Pager OK !  "
e2e_send Escape
e2e_wait_exit
e2e_check "exit status $E2E_STATUS: $(e2e_screen | head -5)" [ "$E2E_STATUS" -eq 0 ]
out=$(show)
e2e_check "F3: the edit saved: $out" grep -q "Title Line          \[RANDOM" <<<"$out"
e2e_check "the entries made beforehand as they were" [ "$(ls -l kq57.ovl."$E2E_PID"-*.tmp | sha256sum)" = "$made" ]
e2e_check "their file unchanged" [ "$(cat "$E2E_ROOT/theirs.txt")" = theirs ]
e2e_check "nothing else beside it: $(ls -A | grep -v "^kq57.ovl.$E2E_PID-")" \
    [ "$(ls -A | grep -v "^kq57.ovl.$E2E_PID-" | tr '\n' ' ')" = "COM1 kq57.ovl " ]
e2e_finish
