#!/bin/bash
# Ctrl-C in kq57.exe under Wine at about 30 % of F3 takes effect only once the pager is fully
# written and verified, the end byte has gone out and " Write Pager OK ! " was shown; the
# program then ends with the status of an interrupt (130, as on Linux) and leaves the terminal
# as it was. The title typed before F3 is in the pager's memory.
# Arguments: the Windows build, the Linux build, the run's Wine directory.
source "$(dirname "$0")/lib_win.sh"
win_setup "$@"
e2e_state_init
cd "$E2E_WORK" || exit 1
win_sim_start --save mem.txt --trace trace.txt

transferred="2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 28 34 40 41 49 50 51 52 53 55 57 58"
expected="handshake,password 0000 accepted,read 47,handshake,read 34,read 40,read 41,read 55,"
for n in $transferred; do expected+="write $n,"; done
expected+="handshake,"
for n in $transferred; do expected+="read $n,"; done
expected+="end of session,"

win_start kq57
e2e_wait_form
title="HELD BY CTRL C"
e2e_type "$title"
e2e_wait_until "the title typed" eval '[ "$(e2e_cell 25 8 14)" = "$title" ]'
start=$(win_trace_mark trace.txt)
e2e_send F3
e2e_wait_until "10 words written" win_trace_has trace.txt "$start" "write word" 10
e2e_send C-c
e2e_wait_status "  Write Pager OK !  "
e2e_wait_exit
e2e_check "exit status $E2E_STATUS after Ctrl-C, expected 130" [ "$E2E_STATUS" -eq 130 ]
e2e_check "terminal restored" e2e_terminal_restored
session=$(win_session trace.txt "$start")
e2e_check "the whole session on the line:
  $session" [ "$session" = "$expected" ]
words=$(printf '%s' "$title" | od -An -tx1 | tr -d ' \n' | sed 's/\(....\)/\1 /g' | tr a-f A-F)
e2e_wait_until "the simulator's save" grep -q 'memory saved (end of session)' trace.txt
e2e_check "the title in the pager's memory ($words)" \
    eval 'sed "s/#.*//" mem.txt | tr -s " \n" "  " | grep -q "$words"'
e2e_finish
