#!/bin/bash
# The pager's end of the line dies in the middle of a write (kq57-sim killed, its
# pseudo-terminal closes, COM1 left dangling): the link failure and " Write Pager error !!! "
# come within the time-outs, the editor goes on, and once a new simulator is linked as COM1
# the next F3 writes the whole form. Argument: the build directory.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
e2e_state_init
cd "$E2E_WORK" || exit 1
e2e_sim_start --link COM1 --trace trace1.txt
first_dev=$E2E_SIM_DEV

# The write pass has got past word 20 (progress 31 % or more).
writing_past_word_20() {
    [[ "$(e2e_row 22)" =~ Writing\ to\ Pager\ +([0-9]+)% ]] && [ "${BASH_REMATCH[1]}" -ge 31 ]
}
word() { sed 's/#.*//' "$1" | tr -s ' \n' '\n\n' | grep . | sed -n "$(($2 + 1))p"; }

e2e_start kq57
e2e_wait_for "Esc: quit"
e2e_type "KILLED MIDWAY!"
e2e_wait_until "the edit" e2e_cell_is 25 8 "KILLED MIDWAY!"
form_before=$(e2e_screen | sed -n 8,17p)

e2e_send F3
e2e_wait_until "the write pass past word 20" writing_past_word_20
e2e_sim_stop KILL
: >status.log
e2e_watch_status status.log " Write Pager error !!! "
echo "write with the pager killed: blank status line $E2E_WATCH_MS ms after the kill"
texts=$(cut -d' ' -f2- status.log | grep . | tr '\n' '|')
e2e_check "status texts: $texts" grep -qE '\|Can not Communicate with Pager !!!\|Write Pager error !!!\|$' <<<"$texts"
e2e_check "no OK" e2e_not grep -q 'Write Pager OK' status.log
# One write time-out, the link failure and the write error of one second each.
e2e_check "failure took $E2E_WATCH_MS ms after the kill (limit 4000)" [ "$E2E_WATCH_MS" -lt 4000 ]
e2e_check "program alive" e2e_alive
e2e_check "form not redrawn from a half write" [ "$(e2e_screen | sed -n 8,17p)" = "$form_before" ]
e2e_send Down
e2e_wait_until "the cursor on the welcome line" e2e_cursor_at "24,8"
e2e_check "COM1 left dangling by the killed simulator" [ "$(readlink COM1)" = "$first_dev" ]

# A new pager on a new pseudo-terminal behind COM1: the next F3 writes everything.
e2e_sim_start --link COM1 --save mem.txt --trace trace2.txt
echo "new line $E2E_SIM_DEV (the killed one was $first_dev)"
e2e_send F3
: >status2.log
e2e_watch_status status2.log "  Write Pager OK !  "
e2e_wait_until "the simulator's save" grep -q 'memory saved (end of session)' trace2.txt
e2e_check "title written: words 2..8 = $(for n in 2 3 4 5 6 7 8; do word mem.txt $n; done | tr '\n' ' ')" \
    [ "$(for n in 2 3 4 5 6 7 8; do word mem.txt $n; done | tr '\n' ' ')" = "4B49 4C4C 4544 204D 4944 5741 5921 " ]
e2e_check "no link failure on the new line" e2e_not grep -q 'Can not' status2.log
e2e_send Escape
e2e_wait_exit
e2e_check "exit status $E2E_STATUS" [ "$E2E_STATUS" -eq 0 ]
e2e_finish
