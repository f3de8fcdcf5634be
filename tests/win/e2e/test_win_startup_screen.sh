#!/bin/bash
# kq57.exe under Wine at 80 x 25 shows the start-up screen of the Linux kq57, cell by cell:
# the same glyph, colours and attributes in all 2000 cells (the clock's digits aside, which
# show the time each was started at), the cursor at the same place, visible. Esc then ends it
# with status 0 and leaves the terminal as it was: main screen, cursor visible and home, the
# same terminal modes, a blank screen.
#
# One rendering difference is not kq57's: Wine's console sends the black background of an
# attribute byte to the terminal at times as the terminal's own background (SGR 49, not 40);
# on the Windows side a cell with the terminal's background counts as black.
# Arguments: the Windows build, the Linux build, the run's Wine directory.
source "$(dirname "$0")/lib_win.sh"
win_setup "$@"
e2e_state_init
cd "$E2E_WORK" || exit 1

# The clock in the frame's top line: "[HH:MM:SS]" from column 61 (or the date there).
clock_digits() { awk '$2 == 7 && $1 >= 62 && $1 <= 69 { $3 = "CLOCK" } { print }'; }
# The screen once the clock has been drawn, and the cursor.
capture() {
    win_screen_escapes >"$1.screen"
    e2e_pane '#{cursor_x},#{cursor_y} visible=#{cursor_flag}' >"$1.cursor"
}
quit() {
    win_quit "$1"
    e2e_check "$1: screen left blank" e2e_screen_blank
    e2e_check "$1: cursor home: $(e2e_pane '#{cursor_x},#{cursor_y}')" \
        [ "$(e2e_pane '#{cursor_x},#{cursor_y}')" = "0,0" ]
}

e2e_start kq57
e2e_wait_form
capture linux
quit "Linux"

win_start kq57
e2e_wait_form
capture windows
win_cells linux.screen | clock_digits >linux.cells
win_cells windows.screen | clock_digits | awk '$5 == -1 { $5 = 0 } { print }' >windows.cells
e2e_check "2000 cells" [ "$(wc -l <linux.cells)" -eq 2000 ]
if ! diff linux.cells windows.cells >cells.diff; then
    e2e_note_failure "cells differ (column row glyph foreground background flags; < Linux, > Windows):
$(head -n 40 cells.diff)"
fi
e2e_check "cursor: Linux $(cat linux.cursor), Windows $(cat windows.cursor)" \
    [ "$(cat linux.cursor)" = "$(cat windows.cursor)" ]
e2e_check "cursor visible at (25, 8)" [ "$(cat windows.cursor)" = "24,7 visible=1" ]
# The colours the form is known by, on the Windows side: COM1 cyan, the current field yellow
# on red, the frame bright white on black.
e2e_check "COM1 cyan" grep -qx '11 7 C 6 0 -' windows.cells
e2e_check "current field yellow on red" grep -qx '29 8 H 11 1 -' windows.cells
e2e_check "frame bright white on black" grep -qx '8 7 ╔ 15 0 -' windows.cells
quit "Windows"
e2e_finish
