#!/bin/bash
# A line that goes dead in the middle of a read (kq57-sim --drop-after): F2 ends with the
# link failure within the time-outs and leaves the form alone, F3 on the dead line fails at
# the opening without touching the state file, and once a working pager is back on COM1 the
# next F2 reads it. Each command is timed from its key to the moment the editor takes the
# next key. Argument: the build directory.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
e2e_state_init
cd "$E2E_WORK" || exit 1
# 40 bytes from the PC: the wake-up, the opening and the first ten words of the read.
e2e_sim_start --link COM1 --drop-after 40 --trace trace.txt
cp kq57.ovl state.before

form() { e2e_screen | sed -n 8,17p; }
cursor_row() { [ "$(e2e_pane '#{cursor_y}')" = "$1" ]; }
# run_command KEY LOG: presses KEY and then Down, which the editor reads only after the command;
# logs the status texts until the cursor has moved. COMMAND_MS: how long that took.
run_command() {
    local start now row last= target
    target=$(($(e2e_pane '#{cursor_y}') + 1))
    : >"$2"
    start=$(e2e_millis)
    e2e_send "$1" Down
    local deadline=$((SECONDS + E2E_TIMEOUT))
    until cursor_row "$target"; do
        [ "$SECONDS" -lt "$deadline" ] || e2e_fail "$1 did not end"
        row=$(e2e_row 22 | sed 's/^ *//; s/ *$//')
        now=$(e2e_millis)
        [ "$row" = "$last" ] || echo "$((now - start)) $row" >>"$2"
        last=$row
        sleep 0.02
    done
    COMMAND_MS=$(($(e2e_millis) - start))
}

e2e_start kq57
e2e_wait_for "Esc: quit"
form_before=$(form)

run_command F2 read.log
echo "F2 on a line dropped during the read: $COMMAND_MS ms"
texts=$(cut -d' ' -f2- read.log | grep -v '^Reading from Pager  *[0-9]*%$' | grep . | tr '\n' '|')
e2e_check "read status texts: $texts" grep -q '|Can not Communicate with Pager !!!|$' <<<"$texts"
e2e_check "the read had begun" grep -q 'Reading from Pager  *[0-9]*%' read.log
e2e_check "no OK" e2e_not grep -q 'OK' read.log
# The word read and the image read each report the time-out: two seconds of the message.
shown=$((COMMAND_MS - $(grep -m1 'Can not' read.log | cut -d' ' -f1)))
e2e_check "failure shown for $shown ms (twice one second)" [ "$shown" -ge 1800 ]
# The opening, ten words, one receive time-out and the failure shown twice for a second.
e2e_check "F2 took $COMMAND_MS ms (limit 8000)" [ "$COMMAND_MS" -lt 8000 ]
e2e_check "form unchanged" [ "$(form)" = "$form_before" ]
e2e_check "the line was dropped in the read" grep -q 'line dropped' trace.txt

run_command F3 write.log
echo "F3 on the dead line: $COMMAND_MS ms"
e2e_check "write status texts: $(cut -d' ' -f2- write.log | tr '\n' '|')" \
    grep -q 'Can not Communicate with Pager !!!' write.log
e2e_check "no write error or OK: the pager was never opened" e2e_not grep -q 'Write Pager' write.log
e2e_check "F3 took $COMMAND_MS ms (limit 8000)" [ "$COMMAND_MS" -lt 8000 ]
e2e_check "state file untouched" cmp -s kq57.ovl state.before

# A working pager on COM1 again.
e2e_sim_stop TERM
e2e_sim_start --link COM1
e2e_send Up Up
e2e_wait_until "the cursor back on the title" cursor_row 7
run_command F2 again.log
echo "F2 with the pager back: $COMMAND_MS ms"
e2e_check "read once the line is back: $(cut -d' ' -f2- again.log | grep -v % | tr '\n' '|')" \
    grep -q 'Read Pager OK' again.log
e2e_check "the pager's title in the form" [ "$(e2e_cell 25 8 14)" = "  SIM PAGER   " ]
e2e_send Escape
e2e_wait_exit
e2e_check "exit status $E2E_STATUS" [ "$E2E_STATUS" -eq 0 ]
e2e_finish
