#!/bin/bash
# The COM1 link and its device go away while kq57 runs (the simulator ends and takes its
# link along) and come back (a new simulator links COM1 again): F2 in between reports the
# link failure within the time-outs and changes nothing, the editor goes on, and the next F2
# once COM1 is back reads the pager. Argument: the build directory.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
e2e_state_init
cd "$E2E_WORK" || exit 1
e2e_sim_start --link COM1

form() { e2e_screen | sed -n 8,17p; }

e2e_start kq57
e2e_wait_for "Esc: quit"
form_before=$(form)

e2e_sim_stop TERM
e2e_check "COM1 gone with the simulator" e2e_not test -e COM1 -o -L COM1
# Left without an entry, COM1 would fall back to the machine's /dev/ttyS0, a real port that
# other tests may hold; a link to a device that is gone keeps the test on its own line.
ln -s "$E2E_ROOT/unplugged-adapter" COM1
e2e_send F2
: >status.log
e2e_watch_status status.log " Can not Communicate with Pager !!! "
echo "F2 without COM1's device: blank status line again after $E2E_WATCH_MS ms"
# At most the five handshake attempts, the wake-up and the one-second message (about 5 s).
e2e_check "failure took $E2E_WATCH_MS ms (limit 8000)" [ "$E2E_WATCH_MS" -lt 8000 ]
e2e_check "no read reported" e2e_not grep -q 'OK' status.log
e2e_check "form unchanged" [ "$(form)" = "$form_before" ]
names_missing_device() { e2e_row 23 | grep -q "COM1 (.*unplugged-adapter): not found"; }
e2e_check "row 23 names the missing device: $(e2e_row 23)" names_missing_device
e2e_send Down
e2e_wait_until "the cursor on the welcome line" e2e_cursor_at "24,8"

e2e_sim_start --link COM1
e2e_send F2
: >status2.log
e2e_watch_status status2.log "  Read Pager OK !  "
e2e_check "no link failure once COM1 is back" e2e_not grep -q 'Can not' status2.log
e2e_check "the pager's title in the form" [ "$(e2e_cell 25 8 14)" = "  SIM PAGER   " ]
e2e_send Escape
e2e_wait_exit
e2e_check "exit status $E2E_STATUS" [ "$E2E_STATUS" -eq 0 ]
e2e_finish
