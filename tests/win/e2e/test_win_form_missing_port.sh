#!/bin/bash
# F1 in kq57.exe under Wine to a COM2 that leads to a path that does not exist: the label and
# kq57.ovl say COM2, F2 there gives " Can not Communicate with Pager !!! " with row 23 naming
# COM2 as not found, and the form stays usable: the cursor moves, F1 goes back to COM1, whose
# pager F2 then reads.
# Arguments: the Windows build, the Linux build, the run's Wine directory.
source "$(dirname "$0")/lib_win.sh"
win_setup "$@"
e2e_state_init 9600 # the line time is not what this test is about
cd "$E2E_WORK" || exit 1
e2e_sim_start --trace trace.txt
win_map COM1="$E2E_SIM_DEV" COM2="$E2E_ROOT/no-adapter"

form() { e2e_screen | sed -n 8,17p; }

win_start kq57
e2e_wait_form
form_before=$(form)
e2e_send F1
e2e_wait_for "[COM2]"
e2e_check "kq57.ovl holds COM2" grep -q "Port       COM2" <("$E2E_BUILD/kq57-state" show)

mark=$(win_trace_mark trace.txt)
e2e_send F2
: >status.log
e2e_watch_status status.log " Can not Communicate with Pager !!! "
echo "F2 on the missing COM2: blank status line again after $E2E_WATCH_MS ms"
e2e_check "failure took $E2E_WATCH_MS ms (limit 8000)" [ "$E2E_WATCH_MS" -lt 8000 ]
e2e_check "row 23 names COM2 as not found: $(e2e_row 23)" \
    eval 'e2e_row 23 | grep -q "COM2.*not found"'
e2e_check "form unchanged" [ "$(form)" = "$form_before" ]
e2e_check "nothing went to COM1's pager" [ "$(win_trace_count trace.txt "$mark" handshake)" -eq 0 ]

e2e_send Down
e2e_wait_until "the cursor on the welcome line" e2e_cursor_at "24,8"
e2e_send F1
e2e_wait_for "[COM1]"
e2e_send F2
e2e_wait_status "  Read Pager OK !  "
e2e_check "the pager's title in the form" [ "$(e2e_cell 25 8 14)" = "  SIM PAGER   " ]
win_quit "after the missing port"
e2e_finish
