#!/bin/bash
# A pager that answers the write of word 5 with a wrong sum: F3 stops there with the link
# failure and " Write Pager error !!! ", never the OK; the state file already holds the form,
# no later word is written, the session is not ended, and the editor goes on.
# Argument: the build directory.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
e2e_state_init
cd "$E2E_WORK" || exit 1
e2e_sim_start --link COM1 --bad-sum 5 --trace trace.txt


e2e_start kq57
e2e_wait_for "Esc: quit"
e2e_type "BAD SUM WRITE!"
e2e_wait_until "the edit" e2e_cell_is 25 8 "BAD SUM WRITE!"

e2e_send F3
: >status.log
e2e_watch_status status.log " Write Pager error !!! "
echo "failed write: blank status line again after $E2E_WATCH_MS ms"
texts=$(cut -d' ' -f2- status.log | grep . | tr '\n' '|')
e2e_check "status texts: $texts" grep -q 'Can not Communicate with Pager !!!|Write Pager error !!!|$' <<<"$texts"
e2e_check "no OK after a failed write" e2e_not grep -q 'Write Pager OK' status.log
e2e_check "the state file holds the form" grep -qF '[BAD SUM WRITE!]' <("$E2E_BUILD/kq57-state" show)
events=$(grep -oE 'handshake|(read|write) word [0-9]+|end of session' trace.txt | tr '\n' ,)
e2e_check "line events: $events" [ "$events" = \
    "handshake,read word 47,handshake,read word 34,read word 40,read word 41,read word 55,write word 2,write word 3,write word 4,write word 5," ]

e2e_send Down
e2e_wait_until "the cursor on the welcome line" e2e_cursor_at "24,8"
e2e_send Escape
e2e_wait_exit
e2e_check "exit status $E2E_STATUS" [ "$E2E_STATUS" -eq 0 ]
e2e_finish
