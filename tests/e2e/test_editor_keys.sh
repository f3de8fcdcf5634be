#!/bin/bash
# kq57 in a real terminal, driven by real key sequences: arrows, Tab, PgUp/PgDn, typing and
# Backspace change what the screen shows; keys typed during the one-second reveal are kept
# and handled in order; the clock runs; while idle the process uses (almost) no processor
# and writes only the clock update; Esc leaves a blank screen and exit status 0.
# Argument: the build directory.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
e2e_state_init
e2e_start kq57
e2e_wait_for "Esc: quit"
e2e_wait_until "the clock" eval '[ "$(e2e_cell 61 7)" = "[" ]'

cursor() { e2e_pane '#{cursor_x},#{cursor_y}'; }
# The cursor as (column, row) on the 1-based screen.
cursor_at() { [ "$(cursor)" = "$(($1 - 1)),$(($2 - 1))" ]; }
# The value at (column, row) is shown in the highlight colours, yellow on red.
highlighted() {
    local line
    line=$(e2e_screen_escapes | sed -n "${2}p")
    grep -qE $'\e\\[(93m\e\\[41m|41m\e\\[93m)'"$3" <<<"$line"
}
wait_cursor() { e2e_wait_until "the cursor at ($1, $2), now $(cursor)" cursor_at "$1" "$2"; }

# Down: field 1 (Welcome Line, row 9) becomes current, field 0 loses its highlight.
e2e_send Down
wait_cursor 25 9
e2e_check "Welcome Line highlighted" highlighted 25 9 "WELCOME TO USE"
e2e_check "Title Line no longer highlighted" eval '! highlighted 25 8 "    HELLO"'

# Tab: field 11 (LCD Column Mapping) on the same row of the right column.
e2e_send Tab
wait_cursor 62 9
e2e_check "LCD Column Mapping highlighted" highlighted 62 9 "Turned"

# PgUp steps the option and the screen follows; PgDn steps it back.
e2e_send PPage
e2e_wait_until "LCD Column Mapping to change" eval '[ "$(e2e_cell 62 9 6)" != "Turned" ]'
e2e_check "LCD Column Mapping after PgUp: '$(e2e_cell 62 9 6)'" [ "$(e2e_cell 62 9 6)" = "Normal" ]
e2e_send NPage
e2e_wait_until "LCD Column Mapping back to Turned" eval '[ "$(e2e_cell 62 9 6)" = "Turned" ]'

# Up from field 11 to 10, Tab to field 0, type into the title; Right and Left move inside.
e2e_send Up Tab
wait_cursor 25 8
e2e_type "AB"
e2e_wait_until "the typed title" eval '[ "$(e2e_cell 25 8 14)" = "AB  HELLO     " ]'
wait_cursor 27 8
e2e_send Right
wait_cursor 28 8
e2e_send Left Left Left Left
wait_cursor 25 8

# Backspace reveals both passwords for a second; Down Down typed meanwhile are handled after.
# What the terminal received shows the reveal even when the screen was not sampled in time.
e2e_record_output
e2e_send BSpace Down Down
wait_cursor 25 10
e2e_check "Password masked again" e2e_screen_has "Password     : xxxx"
e2e_check "AIR Password masked again" e2e_screen_has "AIR Password       : xxxxxxxx"
e2e_check "passwords shown in clear meanwhile" \
    eval 'grep -q 0000 "$E2E_RUN/output" && grep -q 90417526 "$E2E_RUN/output"'
e2e_check "Password field highlighted after the queued keys" highlighted 25 10 "xxxx"

# The clock runs: the frame's time (or date) changes within its second.
clock=$(e2e_cell 60 7 12)
e2e_wait_until "the clock to change from '$clock'" eval '[ "$(e2e_cell 60 7 12)" != "$clock" ]'
e2e_check "clock or date in the frame: '$(e2e_cell 60 7 12)'" \
    eval '[[ "$(e2e_cell 60 7 12)" =~ ^(═\[[\ 0-9][0-9]:[0-5][0-9]:[0-5][0-9]\]═|\[[0-9]{4}-[01][0-9]-[0-3][0-9]\])$ ]]'

# Idle: processor time and bytes written to the terminal over 5 seconds.
e2e_record_output
cpu0=$(e2e_cpu_nanos)
bytes0=$(e2e_output_bytes)
sleep 5 # a measuring period, not a wait for the program
cpu1=$(e2e_cpu_nanos)
bytes1=$(e2e_output_bytes)
cpu_permille=$(((cpu1 - cpu0) / 5000000)) # of one processor, per mille
bytes_per_second=$(((bytes1 - bytes0) / 5))
echo "idle: CPU $((cpu1 - cpu0)) ns in 5 s ($(awk -v n=$((cpu1 - cpu0)) 'BEGIN { printf "%.3f", n / 5e7 }') %)," \
    "$bytes_per_second bytes/s to the terminal"
e2e_check "idle CPU above 1 %" [ "$cpu_permille" -lt 10 ]
e2e_check "idle output of $bytes_per_second bytes/s (one clock update a second is about 40)" \
    [ "$bytes_per_second" -le 60 ]

e2e_send Escape
e2e_wait_exit
e2e_check "exit status $E2E_STATUS after Esc" [ "$E2E_STATUS" -eq 0 ]
e2e_check "terminal restored" e2e_terminal_restored
e2e_check "screen left blank" e2e_screen_blank
e2e_finish
