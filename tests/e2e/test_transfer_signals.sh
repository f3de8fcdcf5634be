#!/bin/bash
# A transfer cannot be cut short: Ctrl-C, Ctrl-\ and SIGTERM at about 30 % of a write or
# read take effect only once the pager is fully written and verified (or read), the end byte
# has gone out and the result was shown; the exit status and the restored terminal are then
# those of the signal. Ctrl-Z during a write stops the program only after it. A resize
# during a write leaves the result on the screen, and while the enlarge notice stands in for
# the form no key acts (Esc aside). Argument: the build directory.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
e2e_state_init
cd "$E2E_WORK" || exit 1
e2e_sim_start --link COM1 --save mem.txt --trace trace.txt

transferred="2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 28 34 40 41 49 50 51 52 53 55 57 58"
events='handshake|password [0-9A-F]{4} (accepted|rejected)|(read|write) word [0-9]+|end of session'
# The pager's events from trace line $mark on, as "handshake,read 47,...".
session_since() {
    tail -n +"$1" trace.txt | grep -v "memory saved" | grep -oE "$events" | sed 's/ word / /' |
        tr '\n' ,
}
expected_write="handshake,password 0000 accepted,read 47,handshake,read 34,read 40,read 41,read 55,"
for n in $transferred; do expected_write+="write $n,"; done
expected_write+="handshake,"
for n in $transferred; do expected_write+="read $n,"; done
expected_write+="end of session,"
expected_read="handshake,password 0000 accepted,read 47,handshake,"
for n in $transferred; do expected_read+="read $n,"; done
expected_read+="end of session,"

count_since() { tail -n +"$1" trace.txt | grep -c "$2"; }
# Waits until the session begun at trace line $1 has seen $2 lines matching $3.
count_at_least() { [ "$(count_since "$1" "$3")" -ge "$2" ]; }
wait_count() { e2e_wait_until "$2 x '$3' on the line" count_at_least "$@"; }
mark() { echo $(($(wc -l <trace.txt) + 1)); }
# The title's bytes as the words of the simulator's memory file ("4845 4C44 ...").
memory_words() { sed 's/#.*//' mem.txt | tr -s ' \n' '  '; }
title_words() { printf '%s' "$1" | od -An -tx1 | tr -d ' \n' | sed 's/\(....\)/\1 /g' | tr a-f A-F; }
started() {
    e2e_wait_for "Esc: quit"
    e2e_wait_until "the clock" eval '[ "$(e2e_cell 61 7)" = "[" ]'
}

# how: a key for e2e_send or a signal name for kill; command F2 or F3.
for case in "C-c F3 130" 'C-\ F3 131' "TERM F2 143"; do
    read -r how command status <<<"$case"
    e2e_start kq57
    started
    title=$(printf 'HELD %-9s' "$status")
    e2e_type "$title"
    e2e_wait_until "the title typed" eval '[ "$(e2e_cell 25 8 14)" = "$title" ]'
    start=$(mark)
    e2e_send "$command"
    if [ "$command" = F3 ]; then wait_count "$start" 10 "write word"; else wait_count "$start" 14 "read word"; fi
    if [[ $how == C-* ]]; then e2e_send "$how"; else kill -"$how" "$E2E_PID"; fi
    ok="  Write Pager OK !  "
    [ "$command" = F2 ] && ok="  Read Pager OK !  "
    e2e_wait_status "$ok"
    e2e_wait_exit
    e2e_check "$how during $command: exit status $E2E_STATUS, expected $status" [ "$E2E_STATUS" -eq "$status" ]
    e2e_check "$how during $command: terminal restored" e2e_terminal_restored
    session=$(session_since "$start")
    want=$expected_write
    [ "$command" = F2 ] && want=$expected_read
    e2e_check "$how during $command: the whole session on the line:
  $session" [ "$session" = "$want" ]
    if [ "$command" = F3 ]; then
        words=$(title_words "$title")
        e2e_check "$how during F3: the title in the pager's memory ($words)" \
            eval 'memory_words | grep -q "$words"'
    fi
done

# Ctrl-Z during a write: the write goes on to its end, then the program stops; fg brings it
# back with the outcome on row 23.
e2e_start_job kq57
started
start=$(mark)
e2e_send F3
wait_count "$start" 10 "write word"
e2e_send C-z
e2e_check "Ctrl-Z: still running during the write" [ "$(e2e_proc_state)" != T ]
e2e_wait_until "the write to end" count_at_least "$start" 1 "end of session"
e2e_wait_until "the program to stop after the write" eval '[ "$(e2e_proc_state)" = T ]'
session=$(session_since "$start")
e2e_check "Ctrl-Z: the whole write on the line:
  $session" [ "$session" = "$expected_write" ]
e2e_type "fg"
e2e_send Enter
e2e_wait_for "Esc: quit"
e2e_wait_until "row 23 after fg" eval 'e2e_row 23 | grep -q "Last write: OK at"'
e2e_send Escape
e2e_wait_exit
e2e_check "Ctrl-Z: exit status $E2E_STATUS after Esc" [ "$E2E_STATUS" -eq 0 ]

# A resize during the write: the result is shown once it ends, and kept on row 23.
e2e_start kq57
started
start=$(mark)
e2e_send F3
wait_count "$start" 10 "write word"
e2e_resize 70 20
e2e_wait_for "enlarge"
e2e_resize 80 25
e2e_wait_for "Esc: quit"
e2e_wait_status "  Write Pager OK !  "
e2e_check "resize: row 23 keeps the outcome" eval 'e2e_row 23 | grep -q "Last write: OK at"'
e2e_wait_until "the status line to clear" e2e_status_blank

# Behind the notice no key acts: F3, Tab and typing are dropped, nothing goes to the pager.
cursor=$(e2e_pane '#{cursor_x},#{cursor_y}')
title=$(e2e_cell 25 8 14)
e2e_resize 70 20
e2e_wait_for "enlarge"
start=$(mark)
e2e_send F3 Tab
e2e_type "ZZ"
e2e_resize 80 25
e2e_wait_for "Esc: quit"
e2e_send F1 # a key after the notice acts; everything before it has been seen
e2e_wait_until "F1 after the notice" eval '[ "$(e2e_cell 11 7 4)" = COM2 ]'
e2e_check "notice: nothing went to the pager" [ "$(count_since "$start" "handshake")" -eq 0 ]
e2e_check "notice: the title unchanged" [ "$(e2e_cell 25 8 14)" = "$title" ]
e2e_check "notice: the cursor where it was" [ "$(e2e_pane '#{cursor_x},#{cursor_y}')" = "$cursor" ]
# Esc still leaves from behind the notice.
e2e_resize 70 20
e2e_wait_for "enlarge"
e2e_send Escape
e2e_wait_exit
e2e_check "Esc behind the notice: exit status $E2E_STATUS" [ "$E2E_STATUS" -eq 0 ]
e2e_check "Esc behind the notice: terminal restored" e2e_terminal_restored
e2e_finish
