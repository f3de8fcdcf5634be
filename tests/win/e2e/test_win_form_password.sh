#!/bin/bash
# kq57.exe under Wine against a pager whose password (1234) is not the form's (0000): F2 asks
# for the old password and a wrong one ends with " Incorrect PASSWORRD " and the form as it
# was; F3 with the right one writes the pager, which then holds the form's password.
# Arguments: the Windows build, the Linux build, the run's Wine directory.
source "$(dirname "$0")/lib_win.sh"
win_setup "$@"
e2e_state_init 9600 # the line time is not what this test is about
cd "$E2E_WORK" || exit 1
win_sim_start --password 1234 --save mem.txt --trace trace.txt

form() { e2e_screen | sed -n 8,17p; }
word() { sed 's/#.*//' mem.txt | tr -s ' \n' '\n\n' | grep . | sed -n "$(($1 + 1))p"; }

win_start kq57
win_form_started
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
openings=$(grep -oE 'password [0-9]{4} [a-z]+' trace.txt | tr '\n' ,)
e2e_check "openings on the line: $openings" [ "$openings" = \
    "password 0000 rejected,password 9999 rejected,password 0000 rejected,password 1234 accepted," ]
win_quit "after the password prompts"
e2e_finish
