#!/bin/bash
# A pager whose password (1234) is not the form's (0000): F2 asks for the old password and a
# wrong one ends the command with " Incorrect PASSWORRD "; F3 with the right one writes the
# pager, which then holds the form's password, while the form keeps its own.
# Argument: the build directory.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
e2e_state_init
cd "$E2E_WORK" || exit 1
e2e_sim_start --link COM1 --password 1234 --save mem.txt --trace trace.txt

form() { e2e_screen | sed -n 8,17p; }
word() { sed 's/#.*//' mem.txt | tr -s ' \n' '\n\n' | grep . | sed -n "$(($1 + 1))p"; }

e2e_start kq57
e2e_wait_form
form_before=$(form)

e2e_send F2
e2e_wait_status " Error! Input Old PASSWORRD: "
e2e_type "99"
e2e_wait_status " Error! Input Old PASSWORRD: ** "
e2e_type "99"
: >status.F2
e2e_watch_status status.F2 " Incorrect PASSWORRD "
e2e_check "form unchanged after the refused password" [ "$(form)" = "$form_before" ]

e2e_send F3
e2e_wait_status " Error! Input Old PASSWORRD: "
e2e_type "1234"
: >status.F3
e2e_watch_status status.F3 "  Write Pager OK !  "
e2e_wait_until "the simulator's save" grep -q 'memory saved (end of session)' trace.txt
e2e_check "pager password is now the form's: word 28 = $(word 28)" [ "$(word 28)" = 0000 ]
e2e_check "openings on the line: $(grep -oE 'password [0-9]{4} [a-z]+' trace.txt | tr '\n' ,)" \
    [ "$(grep -oE 'password [0-9]{4} [a-z]+' trace.txt | tr '\n' ,)" = \
    "password 0000 rejected,password 9999 rejected,password 0000 rejected,password 1234 accepted," ]
# The old password opened the session only; the form still has 0000.
e2e_send BSpace
e2e_wait_until "the password shown" e2e_not e2e_cell_is 25 10 xxxx
e2e_check "form password $(e2e_cell 25 10 4)" [ "$(e2e_cell 25 10 4)" = 0000 ]
e2e_send Escape
e2e_wait_exit
e2e_check "exit status $E2E_STATUS" [ "$E2E_STATUS" -eq 0 ]
e2e_finish
