#!/bin/bash
# kq57 in a real 80 x 25 terminal: the main screen after start (frame, title, help lines with
# their arrow glyphs, labels, default values, colours, cursor), then Esc leaves a restored,
# blank terminal and exit status 0. Argument: the build directory.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
e2e_state_init
e2e_start kq57
e2e_wait_for "Esc: quit"
# The editor has started once the clock is in the frame.
e2e_wait_until "the clock" eval '[ "$(e2e_cell 61 7)" = "[" ]'

# column row text: what must stand there, character by character.
expect=(
    "8 7 ╔═[COM1]═"
    "39 7 ╦"
    "72 7 ╗"
    "8 18 ╚══"
    "38 18 ═╩═"
    "71 18 ═╝"
    "20 5 Veltrona KQ57 Pager Operator Program (V2.4F) "
    "1 24              ◄►↑↓Tab:cursor | [PgUp/PgDn/+/-:option] | Esc: quit"
    "12 25 F1:Select Port | F2:Read from PAGER | F3:Write to PAGER "
    "10 8 Title Line   :     HELLO     ║"
    "10 9 Welcome Line : WELCOME TO USE║"
    "10 10 Password     : xxxx"
    "10 11 Address1     : 1234567"
    "10 13 Address3     : Disable"
    "10 16 Baud Rate    : 1200 bps"
    "41 8 LCD Contrast Level : 5"
    "41 11 Address1 Type      : Person"
    "41 17 AIR Password       : xxxxxxxx  ║"
)
for entry in "${expect[@]}"; do
    read -r column row text <<<"$entry"
    text=${entry#* * } # keep the text's own blanks
    got=$(e2e_cell "$column" "$row" "${#text}")
    e2e_check "at ($column, $row) expected '$text', found '$got'" [ "$got" = "$text" ]
done
for row in $(seq 8 17); do
    for column in 8 39 72; do
        got=$(e2e_cell "$column" "$row")
        e2e_check "frame line at ($column, $row): '$got'" [ "$got" = "║" ]
    done
done
e2e_check "row 22 (status line) blank" [ -z "$(e2e_row 22 | tr -d ' ')" ]
e2e_check "rows 1..4 blank" [ -z "$(e2e_screen | sed -n 1,4p | tr -d ' \n')" ]

# Colours as the terminal received them: COM1 cyan, the current field yellow on red, the
# frame bright white on black.
escapes=$(e2e_screen_escapes)
row7=$(sed -n 7p <<<"$escapes")
row8=$(sed -n 8p <<<"$escapes")
e2e_check "COM1 in cyan: $(printf %q "$row7")" grep -qF $'\e[36m'"COM1" <<<"$row7"
e2e_check "current field in yellow on red: $(printf %q "$row8")" \
    grep -qE $'\e\\[(93m\e\\[41m|41m\e\\[93m)    HELLO' <<<"$row8"
e2e_check "frame bright white on black" grep -qE $'\e\\[97m' <<<"$row7"

# The visible cursor at the first position of the first field, (25, 8).
e2e_check "cursor visible" [ "$(e2e_pane '#{cursor_flag}')" = 1 ]
e2e_check "cursor at (25, 8): $(e2e_pane '#{cursor_x},#{cursor_y}')" \
    [ "$(e2e_pane '#{cursor_x},#{cursor_y}')" = "24,7" ]

e2e_send Escape
e2e_wait_exit
e2e_check "exit status $E2E_STATUS after Esc" [ "$E2E_STATUS" -eq 0 ]
e2e_check "terminal restored" e2e_terminal_restored
e2e_check "screen left blank" e2e_screen_blank
e2e_check "cursor home: $(e2e_pane '#{cursor_x},#{cursor_y}')" \
    [ "$(e2e_pane '#{cursor_x},#{cursor_y}')" = "0,0" ]
e2e_finish
