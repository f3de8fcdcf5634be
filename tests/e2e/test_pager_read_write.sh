#!/bin/bash
# The real kq57 against kq57-sim on a real pseudo-terminal: F2 brings the pager's values
# into the form; edits and F3 put the form into the pager's memory under the wire mask, with
# the pager's own bits kept in the partly masked words, in the expected command order; after
# Esc a new start shows what was written, except the address types, which are never saved.
# Argument: the build directory.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
e2e_state_init
cd "$E2E_WORK" || exit 1
e2e_sim_start --link COM1 --save mem.txt --trace trace.txt

# The value cells of the twenty fields: fields 0..9 in column 25, 10..19 in column 62, rows 8..17.
form() {
    local row
    for row in $(seq 8 17); do
        printf '%s|%s\n' "$(e2e_cell 25 "$row" 14)" "$(e2e_cell 62 "$row" 8)"
    done
}
saved_twice() { [ "$(grep -c 'memory saved (end of session)' trace.txt)" -ge 2 ]; }

e2e_start kq57
e2e_wait_for "Esc: quit"

# F2: the simulator's built-in memory shows in every field the pager sets.
e2e_send F2
e2e_wait_status "  Read Pager OK !  "
e2e_wait_until "the status line to clear" e2e_status_blank
# column row text
while read -r column row text; do
    text=${text//_/ }
    e2e_check "after F2 at ($column, $row): '$(e2e_cell "$column" "$row" "${#text}")', expected '$text'" \
        e2e_cell_is "$column" "$row" "$text"
done <<'EOF'
25 8  __SIM_PAGER___
25 9  READY_FOR_USE_
25 10 xxxx
25 11 7654321
25 12 2000001
25 13 0000100
25 14 Disable
25 15 Inverted
25 16 2400_bps
25 17 Disable
62 8  9__
62 9  Normal
62 10 Turned
62 11 Person
62 12 Public
62 15 Enable_
62 16 Disable
62 17 xxxxxxxx
EOF
# Backspace shows the passwords for a second: the pager's air password, the form's own
# pager password (a read never takes that one).
e2e_send BSpace
e2e_wait_until "the passwords shown" e2e_cell_is 62 17 "12345678"
e2e_check "pager password stays the form's" e2e_cell_is 25 10 "0000"
e2e_wait_until "the passwords hidden again" e2e_cell_is 62 17 "xxxxxxxx"
cp mem.txt before.txt

# Edits in plain words (title, Address1, air password), in partly masked words (Dipol in
# word 34, contrast in word 41) and in a field that never goes to the pager (Address1 Type).
e2e_type "E2E WRITE TEST"
e2e_send Down Down Down
e2e_type "1112223"
e2e_send Down Down Down Down PageDown
e2e_send Down Down Down PageDown
e2e_send Down Down Down PageDown
e2e_send Down Down Down Down Down Down
e2e_type "24681357"
e2e_wait_until "the cursor on the last air password digit" e2e_cursor_at "68,16"
e2e_send BSpace
e2e_wait_until "the air password shown" e2e_cell_is 62 17 "24681357"
e2e_wait_until "the air password hidden" e2e_cell_is 62 17 "xxxxxxxx"
e2e_check "title edited" e2e_cell_is 25 8 "E2E WRITE TEST"
e2e_check "Address1 edited" e2e_cell_is 25 11 "1112223"
e2e_check "Dipol stepped" e2e_cell_is 25 15 "Normal  "
e2e_check "contrast stepped" e2e_cell_is 62 8 "8  "
e2e_check "Address1 Type stepped" e2e_cell_is 62 11 "Public"

e2e_send F3
e2e_wait_status "  Write Pager OK !  "
e2e_wait_until "the status line to clear" e2e_status_blank
e2e_wait_until "the simulator's save after the write" saved_twice
written_form=$(form)

# The pager's memory against the saved image: under the wire mask the image's bits, outside
# it the pager's former bits; words that are not transferred keep their old value.
"$E2E_BUILD/kq57-state" show --reveal >state.txt
python3 - before.txt mem.txt state.txt <<'EOF' || e2e_check "pager memory after F3" false
import re, sys

def words(path):
    text = " ".join(line.split("#")[0] for line in open(path))
    return [int(w, 16) for w in text.split()]

# WireMask, one word per entry (high byte first), words 0..63.
wire = [0] * 64
for n in list(range(2, 24)) + [28, 49, 50, 51, 52, 53, 57, 58]:
    wire[n] = 0xFFFF
wire[34], wire[40], wire[41], wire[55] = 0x8030, 0x4006, 0x0CFF, 0xFF00

image = []
for line in open(sys.argv[3]):
    m = re.match(r"^ *(\d+): ((?:[0-9A-F]{2} ?){16})$", line.rstrip())
    if m:
        image += [int(b, 16) for b in m.group(2).split()]
assert len(image) == 128, "no image dump in kq57-state show"
form = [image[2 * n] << 8 | image[2 * n + 1] for n in range(64)]
old, new = words(sys.argv[1]), words(sys.argv[2])
bad = []
for n in range(64):
    want = (form[n] & wire[n]) | (old[n] & ~wire[n] & 0xFFFF)
    if new[n] != want:
        bad.append("word %d: %04X, expected %04X (form %04X, pager before %04X)"
                   % (n, new[n], want, form[n], old[n]))
# What the edits must have put there, independently of the dump above.
expected = {2: 0x4532, 3: 0x4520, 7: 0x5445, 8: 0x5354, 16: 0x0111, 17: 0x2223, 34: 0x155A,
            41: 0x3908, 50: 0x3234, 53: 0x3537, 40: 0xB0AD, 55: 0x005C, 24: 0x8888}
for n, want in sorted(expected.items()):
    if new[n] != want:
        bad.append("word %d: %04X, expected %04X" % (n, new[n], want))
print("\n".join(bad))
sys.exit(1 if bad else 0)
EOF

# The write session on the line: wake-up, handshake, password, version, handshake, the four
# pre-reads, the 34 writes in ascending order, handshake, the 34 read-backs, end of session.
transferred="2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 28 34 40 41 49 50 51 52 53 55 57 58"
expected="handshake,password 0000 accepted,read 47,handshake,read 34,read 40,read 41,read 55,"
for n in $transferred; do expected+="write $n,"; done
expected+="handshake,"
for n in $transferred; do expected+="read $n,"; done
expected+="end of session,"
# (The part behind the end of the F2 session.)
events='handshake|password [0-9A-F]{4} (accepted|rejected)|(read|write) word [0-9]+|end of session'
session=$(grep -v "memory saved" trace.txt | grep -oE "$events" | sed 's/ word / /' | tr '\n' ,)
session=${session#*end of session,}
e2e_check "write session on the line: $session" [ "$session" = "$expected" ]

# Esc, and a new start from the state file: the written form, but the address types come
# from the built-in image (Address1 Type back to Person).
e2e_send Escape
e2e_wait_exit
e2e_check "exit status $E2E_STATUS" [ "$E2E_STATUS" -eq 0 ]
e2e_start kq57
e2e_wait_for "Esc: quit"
restarted_form=$(form)
expected_form=$(sed '4s/|Public  $/|Person  /' <<<"$written_form")
e2e_check "form after the restart:
$(diff <(echo "$expected_form") <(echo "$restarted_form"))" [ "$restarted_form" = "$expected_form" ]
e2e_check "written title after the restart" e2e_cell_is 25 8 "E2E WRITE TEST"
e2e_send Escape
e2e_wait_exit
e2e_finish
