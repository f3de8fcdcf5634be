#!/bin/bash
# Saving where a new file cannot take the state file's place unchanged: a directory without
# write permission holding a writable kq57.ovl, a kq57.ovl with a second hard link, and one
# owned by another user. F1 and F3 succeed, the edits are there at the next start, and the
# file keeps its inode, its links, its owner and its mode. With root rights the directory's
# missing write bits are kept to as for any user, and F1 is tried once more as an ordinary
# user (the simulator's line is root's, so F3 is not).
# Argument: the build directory.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
cd "$E2E_WORK" || exit 1
trace=$E2E_ROOT/trace.txt
e2e_sim_start --link COM1 --trace "$trace"
trap 'chmod 755 "$E2E_WORK"; e2e_sim_end_all; e2e_cleanup' EXIT

identity() { stat -c '%i %h %u:%g %a' kq57.ovl; }
show() { (cd "$E2E_WORK" && "$E2E_BUILD/kq57-state" show); }

e2e_state_init
chmod 666 kq57.ovl
ln kq57.ovl "$E2E_ROOT/other-name.ovl"
[ "$(id -u)" -eq 0 ] && chown 65534:65534 kq57.ovl # another owner, where we may set one
chmod 555 .
before=$(identity)

# F1: the port is saved, the program goes on.
e2e_start kq57
e2e_wait_for "Esc: quit"
e2e_send F1
e2e_wait_for "[COM2]"
e2e_send Escape
e2e_wait_exit
e2e_check "F1: exit status $E2E_STATUS" [ "$E2E_STATUS" -eq 0 ]
e2e_check "F1: the port saved" grep -q "Port       COM2" <<<"$(show)"

# F1 back to COM1, an edit, F3: written to the pager, and the edit saved.
e2e_start kq57
e2e_wait_for "[COM2]"
e2e_send F1
e2e_wait_for "[COM1]"
e2e_type "INPLACE"
e2e_send F3
e2e_wait_status "  Write Pager OK !  "
e2e_send Escape
e2e_wait_exit
e2e_check "F3: exit status $E2E_STATUS" [ "$E2E_STATUS" -eq 0 ]
e2e_check "F3: the pager written" grep -q 'end of session' "$trace"
out=$(show)
e2e_check "F3: the edit saved: $out" grep -q "Title Line          \[INPLACE" <<<"$out"
e2e_check "F3: the port saved" grep -q "Port       COM1" <<<"$out"

e2e_check "the file is the same one: $before -> $(identity)" [ "$(identity)" = "$before" ]
e2e_check "the hard link still shares it" cmp -s kq57.ovl "$E2E_ROOT/other-name.ovl"
e2e_check "nothing left beside it: $(ls -A)" [ "$(ls -A | tr '\n' ' ')" = "COM1 kq57.ovl " ]

# The same as an ordinary user, whom the kernel itself refuses the rename: F1 in a root-owned
# read-only directory on a root-owned kq57.ovl that everyone may write.
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
    chmod 755 "$E2E_ROOT" .
    plain=$E2E_ROOT/plain
    mkdir -p "$plain"
    cp "$E2E_BUILD/kq57" "$plain/kq57" # the build may sit in a private directory
    cd "$plain" || exit 1
    "$E2E_BUILD/kq57-state" init >/dev/null
    chmod 666 kq57.ovl
    chmod 555 .
    before=$(identity)
    saved_work=$E2E_WORK
    E2E_WORK=$plain
    e2e_start setpriv --reuid=65534 --regid=65534 --clear-groups "$plain/kq57"
    e2e_wait_for "Esc: quit"
    e2e_send F1
    e2e_wait_for "[COM2]"
    e2e_send Escape
    e2e_wait_exit
    e2e_check "as a user: exit status $E2E_STATUS" [ "$E2E_STATUS" -eq 0 ]
    e2e_check "as a user: the port saved" grep -q "Port       COM2" <<<"$(show)"
    e2e_check "as a user: the same file: $before -> $(identity)" [ "$(identity)" = "$before" ]
    chmod 755 .
    E2E_WORK=$saved_work
else
    [ "$(id -u)" -eq 0 ] && echo "note: the ordinary-user case is not tried (no setpriv)"
fi
e2e_finish
