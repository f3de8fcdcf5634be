#!/bin/bash
# A whole editor session of the real kq57 in a real terminal against kq57-sim: the start
# screen, the clock in the frame with the cursor on the edit position, no processor use while
# idle, F2 with the old-password prompt, F3, F1 saved to the state file, Esc, and a second
# run that starts from the saved state and meets a failing write.
# Argument: the build directory.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
e2e_state_init

e2e_sim_start --link COM1 --password 1234

cell_is() { [ "$(e2e_cell "$1" "$2" "$3")" = "$4" ]; }
row_is() { [ "$(e2e_row "$1" | sed 's/ *$//')" = "$2" ]; }
clock_shown() { [[ "$(e2e_cell 60 7 12)" =~ ^(═\[[\ 0-9][0-9]:[0-5][0-9]:[0-5][0-9]\]═|\[[0-9]{4}-[0-9]{2}-[0-9]{2}\])$ ]]; }

e2e_start kq57
e2e_wait_for "Esc: quit"
e2e_wait_until "the clock in the frame" clock_shown
e2e_check "title row" row_is 5 "                   Veltrona KQ57 Pager Operator Program (V2.4F)"
e2e_check "port label" [ "$(e2e_cell 8 7 8)" = "╔═[COM1]" ]
e2e_check "first field row" row_is 8 \
    "       ║ Title Line   :     HELLO     ║ LCD Contrast Level : 5         ║"
e2e_check "help row" row_is 24 \
    "             ◄►↑↓Tab:cursor | [PgUp/PgDn/+/-:option] | Esc: quit"
e2e_check "cursor on field 0" e2e_cursor_at "24,7"

# The clock keeps running, in step with the system time, and the cursor goes back to the edit
# position; the process sleeps meanwhile.
first=$(e2e_cell 60 7 12)
clock_moved() { [ "$(e2e_cell 60 7 12)" != "$first" ]; }
cpu0=$(e2e_cpu_nanos)
wall0=$(e2e_millis)
e2e_wait_until "the clock to change" clock_moved
in_step=0
samples=0
for _ in 1 2 3 4 5 6 7 8 9 10; do
    shown=$(e2e_cell 60 7 12)
    now=$(date +%-S)
    if [[ $shown =~ :([0-9][0-9])\] ]]; then
        samples=$((samples + 1))
        [ $((10#${BASH_REMATCH[1]})) -eq "$now" ] && in_step=$((in_step + 1))
    fi
    sleep 0.37
done
cpu1=$(e2e_cpu_nanos)
wall1=$(e2e_millis)
e2e_check "clock shows the current second ($in_step of $samples samples)" \
    [ $((in_step * 4)) -ge $((samples * 3)) ]
e2e_check "idle CPU $(((cpu1 - cpu0) / 1000000)) ms in $((wall1 - wall0)) ms, under 1 %" \
    [ $(((cpu1 - cpu0) / 10000)) -lt $((wall1 - wall0)) ]
e2e_check "cursor stays on field 0" e2e_cursor_at "24,7"

# F2: the image's password 0000 is rejected, the old one is typed behind the prompt.
e2e_send Down Down Right
e2e_wait_until "the cursor on Password, position 1" e2e_cursor_at "25,9"
e2e_send F2
e2e_wait_for "Error! Input Old PASSWORRD:"
e2e_type "12"
e2e_wait_until "two asterisks" cell_is 25 22 33 " Error! Input Old PASSWORRD: **  "
e2e_check "prompt starts at column 25" [ "$(e2e_cell 24 22 2)" = "  " ]
e2e_type "34"
e2e_wait_for "Read Pager OK !"
e2e_check "read message centred" [ "$(e2e_cell 30 22 19)" = "  Read Pager OK !  " ]
e2e_wait_gone "Read Pager OK"
e2e_check "form shows the pager's title" [ "$(e2e_cell 25 8 14)" = "  SIM PAGER   " ]
e2e_check "password still masked" [ "$(e2e_cell 25 10 4)" = "xxxx" ]
e2e_check "cursor back on the first position" e2e_cursor_at "24,9"

# F3 with the same rejection: the pager takes the form and the image's password 0000.
e2e_send F3
e2e_wait_for "Error! Input Old PASSWORRD:"
e2e_type "1234"
e2e_wait_for "Write Pager OK !"
e2e_wait_gone "Write Pager OK"
# The pager now has password 0000, so a second read opens without a prompt.
e2e_send F2
e2e_wait_for "Read Pager OK !"
e2e_check "no prompt on the second read" e2e_screen_lacks "PASSWORRD"
e2e_wait_gone "Read Pager OK"

# F1 switches the label and saves the port at once.
e2e_send F1
e2e_wait_for "[COM2]"
e2e_check "state file holds COM2" grep -q "COM2" <(cd "$E2E_WORK" && "$E2E_BUILD/kq57-state" show)

e2e_send Escape
e2e_wait_exit
e2e_check "exit status $E2E_STATUS" [ "$E2E_STATUS" -eq 0 ]
e2e_check "blank screen after Esc" e2e_screen_blank
e2e_check "terminal restored" e2e_terminal_restored

# Second run: the saved port and image come back; a pager that refuses the first word
# gives the write error and no OK.
e2e_sim_stop
e2e_sim_start --link COM2 --bad-sum 2
e2e_start kq57
e2e_wait_for "[COM2]"
e2e_check "saved title is back" cell_is 25 8 14 "  SIM PAGER   "
e2e_send F3
e2e_wait_for "Write Pager error !!!"
e2e_check "write error centred" cell_is 27 22 25 "  Write Pager error !!!  "
e2e_check "no OK after a failed write" e2e_screen_lacks "Write Pager OK"
e2e_wait_gone "Write Pager error"
e2e_send Escape
e2e_wait_exit
e2e_check "second exit status $E2E_STATUS" [ "$E2E_STATUS" -eq 0 ]
e2e_finish
