#!/bin/bash
# Ctrl-C in kq57.exe under Wine at about 30 % of F3 takes effect only once the pager is fully
# written and verified, the end byte has gone out and " Write Pager OK ! " was shown (the
# session on the line is that of a write nothing interrupted); the program then ends with the
# status of an interrupt (130, as on Linux) and leaves the terminal as it was. The title typed
# before that F3 is in the pager's memory.
# Arguments: the Windows build, the Linux build, the run's Wine directory.
source "$(dirname "$0")/lib_win.sh"
win_setup "$@"
e2e_state_init
cd "$E2E_WORK" || exit 1
win_sim_start --save mem.txt --trace trace.txt

win_start kq57
e2e_wait_form
# A write that nothing interrupts, whose session the held one must repeat.
start=$(win_trace_mark trace.txt)
e2e_send F3
e2e_wait_status "  Write Pager OK !  "
e2e_wait_until "the status line to clear" e2e_status_blank
e2e_wait_until "the end of the session" win_trace_has trace.txt "$start" "end of session" 1
expected=$(win_session trace.txt "$start")
e2e_check "a write on the line: $expected" eval '[[ $expected == *"write 58,"*"end of session," ]]'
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
e2e_wait_until "the simulator's save" eval '[ "$(grep -c "memory saved (end of session)" trace.txt)" -ge 2 ]'
e2e_check "the title in the pager's memory ($words)" \
    eval 'sed "s/#.*//" mem.txt | tr -s " \n" "  " | grep -q "$words"'
e2e_finish
