#!/bin/bash
# Row 23 in a real terminal: the outcome of the last F2/F3 stays there until the next command
# ("Last write: failed at ... - the pager did not confirm word 20", "Last read: OK at ..."),
# a port problem reads like the others ("is a directory") and goes with F1, and the dialout
# hint appears only when the device belongs to dialout and the user is not in it.
# Argument: the build directory.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
e2e_state_init 9600 # the line's time is not the subject here
cd "$E2E_WORK" || exit 1

row23() { e2e_row 23 | sed 's/^ *//; s/ *$//'; }
row23_is() { [ "$(row23)" = "$1" ]; }
row23_matches() { row23 | grep -qE "$1"; }
time_re='[0-9]{2}:[0-9]{2}:[0-9]{2}'
started() {
    e2e_wait_for "Esc: quit"
    e2e_wait_until "the clock" eval '[ "$(e2e_cell 61 7)" = "[" ]'
}

# A pager that does not confirm word 20 on COM1, a sound one on COM2.
e2e_sim_start --link COM1 --bad-sum 20
e2e_sim_start --link COM2
e2e_start kq57
started
e2e_send F3
e2e_wait_status " Write Pager error !!! "
e2e_wait_until "the status line to clear" e2e_status_blank
want="^Last write: failed at $time_re - the pager did not confirm word 20$"
e2e_check "failed write on row 23: '$(row23)'" row23_matches "$want"
e2e_send Down Tab
e2e_type "5"
e2e_wait_until "the edit" eval '[ "$(e2e_pane "#{cursor_x},#{cursor_y}")" != "24,7" ]'
e2e_check "row 23 kept through editing: '$(row23)'" row23_matches "$want"
e2e_send F1
e2e_wait_until "COM2" eval '[ "$(e2e_cell 11 7 4)" = COM2 ]'
e2e_check "F1 clears row 23: '$(row23)'" row23_is ""
e2e_send F2
e2e_wait_status "  Read Pager OK !  "
e2e_check "read on row 23: '$(row23)'" row23_matches "^Last read: OK at $time_re$"
e2e_wait_until "the status line to clear" e2e_status_blank
e2e_check "read kept after the status: '$(row23)'" row23_matches "^Last read: OK at $time_re$"

# COM1 a directory: the reason in our words, and F1 clears it.
e2e_send F1
e2e_wait_until "COM1" eval '[ "$(e2e_cell 11 7 4)" = COM1 ]'
e2e_sim_stop
rm -f COM1
mkdir COM1
e2e_send F2
e2e_wait_status " Can not Communicate with Pager !!! "
e2e_wait_until "the status line to clear" e2e_status_blank
# The whole path where it fits behind the outcome, else the port alone.
e2e_check "directory: '$(row23)'" \
    row23_matches "^Last read: failed at $time_re - COM1( \(.*/COM1\))?: is a directory$"
e2e_check "directory: no capital reason" e2e_not row23_matches "Is a directory"
e2e_send F1
e2e_wait_until "COM2" eval '[ "$(e2e_cell 11 7 4)" = COM2 ]'
e2e_check "F1 clears the port problem: '$(row23)'" row23_is ""
e2e_send F1 # the saved port is COM1 again
e2e_wait_until "COM1" eval '[ "$(e2e_cell 11 7 4)" = COM1 ]'
e2e_send Escape
e2e_wait_exit
rmdir COM1

# Permission denied, as a user who is not in the device's group.
if [ "$(id -u)" -ne 0 ] || ! command -v setpriv >/dev/null || ! getent group dialout >/dev/null; then
    echo "note: dialout check skipped (needs root, setpriv and a dialout group)"
    e2e_finish
fi
e2e_sim_start --link COM1
chmod 755 "$E2E_ROOT" "$E2E_WORK"
chmod 666 kq57.ovl
cp "$E2E_BUILD/kq57" kq57 && chmod 755 kq57
chgrp dialout "$E2E_SIM_DEV" && chmod 660 "$E2E_SIM_DEV"
as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups "$E2E_WORK/kq57")
for group in dialout root; do
    chgrp "$group" "$E2E_SIM_DEV"
    e2e_start "${as_nobody[@]}"
    started
    e2e_send F2
    e2e_wait_status " Can not Communicate with Pager !!! "
    e2e_wait_until "the status line to clear" e2e_status_blank
    # The short form where the long one does not fit behind the outcome.
    want="COM1: no permission - join the dialout group"
    [ "$group" = root ] && want="COM1 \($E2E_SIM_DEV\): permission denied"
    e2e_check "device of group $group: '$(row23)'" \
        row23_matches "^Last read: failed at $time_re - $want$"
    e2e_send Escape
    e2e_wait_exit
done
e2e_finish
