#!/bin/bash
# F2 and F3 through the real kq57 against kq57-sim over one line model: the read shows the
# pager's values, the write puts the edited title into the pager's memory and verifies it.
# Arguments: the build directory, then the simulator's line options (e.g. --line fifo).
E2E_TIMEOUT=${E2E_TIMEOUT:-90} # one F3 over a latent line with jitter, on a loaded machine
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
shift
line="$*"
e2e_state_init
cd "$E2E_WORK" || exit 1
e2e_sim_start --link COM1 --save mem.txt --trace trace.txt "$@"
saved() { grep -q 'memory saved (end of session)' trace.txt; }
failed() { e2e_status_has "Can not" || e2e_status_has "error"; }
ended() { e2e_status_has "$1" || failed; }
# wait_result OK_TEXT: the command's OK message; a failure message ends the test at once.
wait_result() {
    e2e_wait_until "\"$1\" or a failure" ended "$1"
    failed && e2e_fail "the command failed over the line $line: $(e2e_row 22)"
    e2e_wait_until "the status line to clear" e2e_status_blank
}

e2e_start kq57
e2e_wait_for "Esc: quit"
start=$(e2e_millis)
e2e_send F2
wait_result "  Read Pager OK !  "
read_ms=$(($(e2e_millis) - start))
e2e_check "F2 brought the pager's title" e2e_cell_is 25 8 "  SIM PAGER   "

e2e_type "LINE TEST 1234"
e2e_wait_until "the title typed" e2e_cell_is 25 8 "LINE TEST 1234"
start=$(e2e_millis)
e2e_send F3
wait_result "  Write Pager OK !  "
write_ms=$(($(e2e_millis) - start))
e2e_wait_until "the simulator's save after the write" saved
# Words 2..8 hold the title, high byte first.
words=$(sed 's/#.*//' mem.txt | tr -s ' \n' '  ' | sed 's/^ //')
e2e_check "the title in the pager's memory: ${words:0:50}" \
    [ "${words:0:45}" = "5AAA 3CC3 4C49 4E45 2054 4553 5420 3132 3334 " ]
e2e_check "the line model in the trace" grep -q '^ *[0-9.]* # line ' trace.txt
echo "over $line: F2 $read_ms ms, F3 $write_ms ms (with the 1 s messages)"
e2e_send Escape
e2e_wait_exit
e2e_finish
