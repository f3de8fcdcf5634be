#!/bin/bash
# A busy machine: kq57 gets no processor for 50 ms at a time, ten times during a read. The
# pager's answers wait in the kernel's buffer of the line meanwhile, so none may be lost and
# the read must still succeed. Argument: the build directory.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
e2e_state_init
cd "$E2E_WORK" || exit 1
e2e_sim_start --link COM1

reading() { e2e_status_has "Reading from Pager  "; }

e2e_start kq57
e2e_wait_for "Esc: quit"
e2e_send F2
e2e_wait_until "the read to begin" reading
for _ in 1 2 3 4 5 6 7 8 9 10; do
    kill -STOP "$E2E_PID"
    sleep 0.05
    kill -CONT "$E2E_PID"
    sleep 0.2
done
: >status.log
e2e_watch_status status.log "Pager"
e2e_check "read despite the stalls: $(grep -v '%' status.log | cut -d' ' -f2- | tr '\n' '|')" \
    grep -q 'Read Pager OK' status.log
e2e_send Escape
e2e_wait_exit
e2e_finish
