#!/bin/bash
# A pager that never answers: F2 and F3 report " Can not Communicate with Pager !!! " within
# the line's time-outs, change neither the form nor the state file nor the pager, and the
# editor goes on taking keys. Row 23 tells a line without echo (no cable) from a pager that
# is off. Argument: the build directory.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
e2e_state_init
cd "$E2E_WORK" || exit 1
e2e_sim_start --link COM1 --silent --save mem.txt --trace trace.txt
cp kq57.ovl state.before

form() { e2e_screen | sed -n 8,17p; }
row23() { e2e_row 23 | sed 's/^ *//; s/ *$//'; }
# Five handshake attempts of at most 3 + 2 x 4 ticks, a last wait of 3 ticks and the one-second
# message, after the wake-up at 110 bit/s: about 5 s. Anything near 10 s is a hang.
limit_ms=8000

e2e_start kq57
e2e_wait_form
form_before=$(form)

for key in F2 F3; do
    : >"status.$key"
    e2e_send "$key"
    e2e_watch_status "status.$key" " Can not Communicate with Pager !!! "
    echo "$key against a silent pager: blank status line again after $E2E_WATCH_MS ms"
    e2e_check "$key took $E2E_WATCH_MS ms (limit $limit_ms)" [ "$E2E_WATCH_MS" -lt "$limit_ms" ]
    e2e_check "$key: no other outcome shown: $(cut -d' ' -f2- "status.$key" | tr '\n' '|')" \
        e2e_not grep -qE 'OK|error|PASSWORRD|Version' "status.$key"
    e2e_check "$key: form unchanged" [ "$(form)" = "$form_before" ]
    e2e_check "$key: row 23 blames the line: '$(row23)'" \
        [ "$(row23)" = "no echo from the line: check the cable and the adapter" ]
done
e2e_check "state file untouched" cmp -s kq57.ovl state.before
e2e_check "no word went to the pager" e2e_not grep -qE 'write word|memory saved \(end' trace.txt

# A pager switched off: the line still echoes, so row 23 blames the pager.
e2e_sim_stop
e2e_sim_start --link COM1 --off
e2e_send F2
e2e_watch_status status.off " Can not Communicate with Pager !!! "
e2e_check "off: row 23 blames the pager: '$(row23)'" \
    [ "$(row23)" = "the line echoes but the pager did not answer: is it on and ready?" ]

# The editor still answers keys: Down moves to the welcome line, Backspace reveals.
e2e_send Down
e2e_wait_until "the cursor on the welcome line" e2e_cursor_at "24,8"
e2e_send BSpace
e2e_wait_until "the password shown" e2e_cell_is 25 10 0000
e2e_send Escape
e2e_wait_exit
e2e_check "exit status $E2E_STATUS" [ "$E2E_STATUS" -eq 0 ]
e2e_finish
