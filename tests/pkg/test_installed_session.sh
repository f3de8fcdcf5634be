#!/bin/bash
# The installed programs work together as a user meets them: after cmake --install into a
# fresh prefix, that prefix's kq57 runs in a real terminal (tmux) against that prefix's
# kq57-sim, reads the pager with F2, writes it with F3 and quits with Esc.
# Argument: the build directory.
source "$(dirname "$0")/../e2e/lib.sh"
e2e_setup "$1"
prefix=$E2E_ROOT/prefix
out=$(cmake --install "$E2E_BUILD" --prefix "$prefix" 2>&1) || e2e_fail "cmake --install fails: $out"
E2E_BUILD=$prefix/bin # every program from here on is the installed one
e2e_state_init
cd "$E2E_WORK" || exit 1
e2e_sim_start --link COM1 --save mem.txt

e2e_start kq57
e2e_wait_for "Esc: quit"
e2e_check "the running kq57 is the installed one" [ "$(readlink "/proc/$E2E_PID/exe")" = "$prefix/bin/kq57" ]
e2e_send F2
e2e_wait_status "  Read Pager OK !  "
e2e_send F3
e2e_wait_status "  Write Pager OK !  "
e2e_send Escape
e2e_wait_exit
e2e_check "exit status $E2E_STATUS" [ "$E2E_STATUS" -eq 0 ]
e2e_finish
