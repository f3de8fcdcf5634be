#!/bin/bash
# Control bytes from the pager (ESC [ 2 J, ESC c, CR, LF, BS, TAB, BEL, NUL, DEL, 8-bit CSI,
# shift-out, a character set switch) in the title line and the over-the-air password: after
# F2, and while Backspace shows the password, each byte fills exactly one cell of its own
# field as its code page 437 glyph, and nothing else on the screen changes.
# Argument: the build directory.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
e2e_state_init
cd "$E2E_WORK" || exit 1

title_bytes="1B 5B 32 4A 0D 0A 08 09 07 00 7F 9B 1B 63"
title_glyphs="←[2J♪◙◘○• ⌂¢←c"
air_bytes="1B 5B 48 0E 1B 28 30 85"
air_glyphs="←[H♫←(0à"

# The pager's memory: the program's own built-in image, so that a read changes nothing but
# the two hostile fields (title bytes 4..17, air password bytes 100..107).
"$E2E_BUILD/kq57-state" show --reveal >state.txt
python3 - state.txt "$title_bytes" "$air_bytes" >hostile.txt <<'EOF' || e2e_fail "no memory file"
import re, sys
image = []
for line in open(sys.argv[1]):
    m = re.match(r"^ *(\d+): ((?:[0-9A-F]{2} ?){16})$", line.rstrip())
    if m:
        image += [int(b, 16) for b in m.group(2).split()]
assert len(image) == 128
image[4:18] = bytes.fromhex(sys.argv[2])
image[100:108] = bytes.fromhex(sys.argv[3])
for n in range(0, 64, 8):
    print(" ".join("%02X%02X" % (image[2 * w], image[2 * w + 1]) for w in range(n, n + 8)))
EOF
e2e_sim_start --link COM1 --memory hostile.txt

# snapshot [COLUMN ROW LENGTH]...: the whole screen, 25 rows of 80 cells, with the given
# runs of cells (and always the clock in the frame) blotted out.
snapshot() {
    local lines row line i column length masks=(60 7 12 "$@")
    mapfile -t lines < <(e2e_screen)
    for row in $(seq 1 25); do
        line=${lines[row - 1]:-}
        while [ "${#line}" -lt 80 ]; do line+=" "; done
        for ((i = 0; i + 2 < ${#masks[@]}; i += 3)); do
            [ "${masks[i + 1]}" = "$row" ] || continue
            column=${masks[i]} length=${masks[i + 2]}
            line="${line:0:column-1}$(printf "%${length}s" "" | tr ' ' '#')${line:column-1+length}"
        done
        [ "${#line}" -eq 80 ] || line+="  <- ${#line} cells"
        printf '%s\n' "$line"
    done
}
same() { # description expected actual
    e2e_check "$1:
$(diff <(echo "$2") <(echo "$3"))" [ "$2" = "$3" ]
}
alternate_screen() { [ "$(e2e_pane '#{alternate_on}')" = 1 ]; }

e2e_start kq57
e2e_wait_for "Esc: quit"
e2e_check "program on the alternate screen" alternate_screen
start=$(snapshot 25 8 14 1 23 80)

e2e_send F2
e2e_wait_status "  Read Pager OK !  "
e2e_wait_until "the status line to clear" e2e_status_blank
e2e_check "title: '$(e2e_cell 25 8 14)', expected '$title_glyphs'" e2e_cell_is 25 8 "$title_glyphs"
# Row 23 reports the read, with its time.
e2e_check "row 23 reports the read" eval 'e2e_row 23 | grep -q "Last read: OK at"'
same "screen after F2 outside the title and row 23" "$start" "$(snapshot 25 8 14 1 23 80)"
read_screen=$(snapshot)
read_masked=$(snapshot 62 17 8 25 10 4)

e2e_send BSpace
e2e_wait_until "the air password shown" e2e_not e2e_cell_is 62 17 xxxxxxxx
shown=$(snapshot 62 17 8 25 10 4)
e2e_check "air password: '$(e2e_cell 62 17 8)', expected '$air_glyphs'" e2e_cell_is 62 17 "$air_glyphs"
e2e_check "title while shown: '$(e2e_cell 25 8 14)'" e2e_cell_is 25 8 "$title_glyphs"
same "screen while the passwords are shown" "$read_masked" "$shown"
e2e_wait_until "the air password hidden" e2e_cell_is 62 17 xxxxxxxx
same "screen after the passwords are hidden" "$read_screen" "$(snapshot)"
e2e_check "program still on the alternate screen" alternate_screen

e2e_send Escape
e2e_wait_exit
e2e_check "exit status $E2E_STATUS" [ "$E2E_STATUS" -eq 0 ]
e2e_check "terminal restored" e2e_terminal_restored
e2e_finish
