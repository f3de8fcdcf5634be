#!/bin/bash
# Two kq57 in one directory: the second finds COM1 busy, reports the link failure on F2 and
# goes on, while the first reads the pager at the same moment undisturbed; once the first
# has ended, the second's next F2 reads the pager. Argument: the build directory.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
e2e_state_init
cd "$E2E_WORK" || exit 1
e2e_sim_start --link COM1 --trace trace.txt

# The harness drives one session at a time; these switch between the two programs.
use() {
    E2E_SESSION=${session[$1]} E2E_RUN=${run[$1]} E2E_PID=${pid[$1]}
}
declare -A session run pid
e2e_start kq57
session[first]=$E2E_SESSION run[first]=$E2E_RUN pid[first]=$E2E_PID
e2e_wait_for "Esc: quit"
E2E_SESSION=
e2e_start kq57
session[second]=$E2E_SESSION run[second]=$E2E_RUN pid[second]=$E2E_PID
e2e_wait_for "Esc: quit"

# Both press F2 at once.
use first
e2e_send F2
use second
e2e_send F2
: >second.log
e2e_watch_status second.log " Can not Communicate with Pager !!! "
echo "second program, busy port: blank status line again after $E2E_WATCH_MS ms"
e2e_check "busy port failure took $E2E_WATCH_MS ms (limit 8000)" [ "$E2E_WATCH_MS" -lt 8000 ]
e2e_check "second program alive" e2e_alive
e2e_check "second form unchanged" [ "$(e2e_cell 25 8 14)" = "    HELLO     " ]
use first
e2e_wait_until "the first program's read" e2e_cell_is 25 8 "  SIM PAGER   "
e2e_wait_until "the first program's status line to clear" e2e_status_blank
e2e_check "one session on the line, password once" \
    [ "$(grep -c 'password 0000 accepted' trace.txt)" -eq 1 ]

# The first one ends; the port is free for the second.
e2e_send Escape
e2e_wait_exit
e2e_check "first exit status $E2E_STATUS" [ "$E2E_STATUS" -eq 0 ]
use second
e2e_send F2
: >second2.log
e2e_watch_status second2.log "  Read Pager OK !  "
e2e_check "second program reads once the port is free" [ "$(e2e_cell 25 8 14)" = "  SIM PAGER   " ]
e2e_send Escape
e2e_wait_exit
e2e_check "second exit status $E2E_STATUS" [ "$E2E_STATUS" -eq 0 ]
e2e_finish
