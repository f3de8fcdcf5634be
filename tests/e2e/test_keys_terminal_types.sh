#!/bin/bash
# Keys under every common terminal type: whatever TERM says, the function and cursor keys
# act, the sequences of other terminals (linux, rxvt, vt220) act too, Alt+key, unknown and
# modified keys and mouse reports do nothing, a sequence split across two writes is one key
# while Alt+Shift+O and a key a moment later are two, a burst of 300 PgUp steps 300 times,
# and only a lone Esc quits. Argument: the build directory.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
e2e_state_init 9600 # the line's time is not the subject here
cd "$E2E_WORK" || exit 1
e2e_sim_start --link COM1

cursor_at() { [ "$(e2e_pane '#{cursor_x},#{cursor_y}')" = "$(($1 - 1)),$(($2 - 1))" ]; }
wait_cursor() { e2e_wait_until "the cursor at ($1, $2)" cursor_at "$1" "$2"; }
contrast() { e2e_cell 62 8 2 | tr -d ' '; }
contrast_is() { [ "$(contrast)" = "$1" ]; }
title_is() { [ "$(e2e_cell 25 8 14)" = "$1" ]; }
# bytes HEX...: the bytes as a terminal would send them, in one write.
bytes() { e2e_send -H "$@"; }
# apart SECONDS "KEYS" "KEYS": two send-keys that far apart, timed by the tmux server.
apart() {
    # shellcheck disable=SC2086
    e2e_tmux send-keys -t "$E2E_SESSION" $2 \; run-shell -d "$1" \; send-keys -t "$E2E_SESSION" $3
}

for term in ${E2E_TERMS:-vt100 vt220 linux rxvt screen xterm-256color tmux-256color}; do
    e2e_start TERM=$term kq57
    e2e_wait_for "Esc: quit"
    wait_cursor 25 8
    title=$(e2e_cell 25 8 14)

    # On the title, which takes letters: Alt+x, unknown and modified keys type nothing and
    # do not quit.
    e2e_send M-x M-Enter M-BSpace C-Up S-F1 F4 Home End IC DC
    bytes 1b 5b 39 39 7e                         # \e[99~
    bytes 1b 5b 31 3b 35 43                      # Ctrl+Right, xterm
    bytes 1b 1b 5b 41                            # Alt+Up, rxvt
    bytes 1b 5b 4d 20 21 21                      # mouse press at (1, 1), X10
    bytes 1b 5b 4d 23 7e 3a                      # its release at (94, 26)
    bytes 1b 5b 3c 30 3b 31 30 3b 35 4d          # mouse press, SGR
    e2e_type "Q"
    e2e_wait_until "$term: the Q typed" eval '[ "$(e2e_cell 25 8 1)" = Q ]'
    e2e_check "$term: nothing else typed into the title: '$(e2e_cell 25 8 14)'" \
        title_is "Q${title:1}"
    e2e_check "$term: still running" e2e_alive

    # Tab to LCD Contrast Level (field 10), stepped round 0..15 by PgUp/PgDn.
    e2e_send Tab
    wait_cursor 62 8
    start=$(contrast)
    e2e_send PPage
    e2e_wait_until "$term: PgUp" contrast_is $(((start + 1) % 16))
    bytes 1b 5b 36 7e # PgDn as every terminal sends it
    e2e_wait_until "$term: PgDn" contrast_is "$start"
    # A sequence cut between two writes, as far apart as a terminal on a busy machine
    # takes at most.
    apart 0.05 "-H 1b 5b 35" "-H 7e"
    e2e_wait_until "$term: the split PgUp" contrast_is $(((start + 1) % 16))
    bytes 1b 5b 5b 41 # F1 on the linux console: the other port
    e2e_wait_until "$term: linux F1" eval '[ "$(e2e_cell 11 7 4)" = COM2 ]'
    bytes 1b 5b 31 31 7e # F1 of vt220 and rxvt: back
    e2e_wait_until "$term: vt220 F1" eval '[ "$(e2e_cell 11 7 4)" = COM1 ]'
    bytes 1b 5b 37 7e # Home of rxvt: nothing
    # F2 starts a read (whose outcome row 23 then keeps, whatever a loaded machine made of it).
    e2e_send F2
    e2e_wait_until "$term: F2 to read" eval 'e2e_row 23 | grep -q "Last read: "'
    e2e_wait_until "$term: the status line to clear" e2e_status_blank
    e2e_check "$term: still running after the keys" e2e_alive

    e2e_send Escape
    e2e_wait_exit
    e2e_check "$term: lone Esc quits with 0, got $E2E_STATUS" [ "$E2E_STATUS" -eq 0 ]
    e2e_check "$term: terminal restored" e2e_terminal_restored
done

# Alt+Shift+O (ESC O), then Shift+Q a human moment later: two keys, not F2 (ESC O Q). The
# gap is the test itself; the program waits far less than that for the rest of a key.
e2e_start kq57
e2e_wait_for "Esc: quit"
wait_cursor 25 8
e2e_wait_until "the clock, drawn once the program reads keys" e2e_cell_is 61 7 "["
title=$(e2e_cell 25 8 14)
apart 0.2 M-O "-l Q"
typed_or_read() { title_is "Q${title:1}" || e2e_row 23 | grep -q "Last read"; }
e2e_wait_until "the Q typed or a read" typed_or_read
e2e_check "Alt+Shift+O, Shift+Q: Q typed into the title: '$(e2e_cell 25 8 14)'" title_is "Q${title:1}"
e2e_check "Alt+Shift+O, Shift+Q: no read" e2e_not grep -q "Last read" <<<"$(e2e_row 23)"
e2e_check "Alt+Shift+O, Shift+Q: status line blank" e2e_status_blank
e2e_send Escape
e2e_wait_exit

# 300 PgUp in one burst on the contrast (0..15): 300 steps, none lost. Down behind them
# shows that the program has handled everything before it.
e2e_start kq57
e2e_wait_for "Esc: quit"
e2e_send Tab
wait_cursor 62 8
start=$(contrast)
e2e_send -N 300 PPage
e2e_send Down
e2e_wait_until "the burst handled" cursor_at 62 9
e2e_check "300 PgUp from $start: $(contrast), expected $(((start + 300) % 16))" \
    contrast_is $(((start + 300) % 16))
e2e_send Escape
e2e_wait_exit
e2e_check "burst: exit status $E2E_STATUS" [ "$E2E_STATUS" -eq 0 ]
e2e_finish
