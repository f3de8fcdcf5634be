#!/bin/bash
# F2 and F3 of kq57.exe under Wine against kq57-sim behind Wine's COM1, and the same keys to
# the Linux kq57 against a simulator of its own: the bytes reach the simulator through Wine,
# F2 shows the pager's values in the same cells, and after edits and F3 both simulators hold
# the same memory (with the edits in it), both lines carried the same session, and both left
# the same kq57.ovl. F3's time from the key to " Write Pager OK ! " is printed for each.
# Arguments: the Windows build, the Linux build, the run's Wine directory.
source "$(dirname "$0")/lib_win.sh"
win_setup "$@"

form() { e2e_screen | sed -n 8,17p; }
saved_twice() { [ "$(grep -c 'memory saved (end of session)' "$1")" -ge 2 ]; }

# session PLATFORM: F2, edits, F3 and Esc, with the form and the outcome in PLATFORM.*; the
# program and its simulator work in the directory PLATFORM.
work=$E2E_WORK
session() {
    local platform=$1
    E2E_WORK=$work/$platform
    mkdir -p "$E2E_WORK" && cd "$E2E_WORK" || exit 1
    "$E2E_BUILD/kq57-state" init >/dev/null || e2e_fail "kq57-state init"
    if [ "$platform" = linux ]; then
        e2e_sim_start --link COM1 --save mem.txt --trace trace.txt
        e2e_start kq57
    else
        win_sim_start --save mem.txt --trace trace.txt
        win_start kq57
    fi
    e2e_wait_form
    e2e_send F2
    e2e_wait_status "  Read Pager OK !  "
    e2e_wait_until "the status line to clear" e2e_status_blank
    form >"$work/$platform.read"
    e2e_type "E2E WRITE TEST"
    e2e_send Down Down Down
    e2e_type "1112223"
    e2e_send Down Down Down Down PageDown
    e2e_wait_until "Dipol stepped" e2e_cell_is 25 15 "Normal  "
    local start
    start=$(e2e_millis)
    e2e_send F3
    e2e_wait_status "  Write Pager OK !  "
    echo "$platform: F3 took $(($(e2e_millis) - start)) ms to \" Write Pager OK ! \""
    e2e_wait_until "the status line to clear" e2e_status_blank
    e2e_wait_until "the simulator's save after the write" saved_twice trace.txt
    form >"$work/$platform.written"
    win_quit "$platform"
    e2e_sim_stop
    E2E_WORK=$work
    cd "$E2E_WORK" || exit 1
}

session linux
session windows

e2e_check "the bytes reached the simulator through Wine" \
    grep -q 'password 0000 accepted' windows/trace.txt
e2e_check "after F2 the pager's title" grep -qF "  SIM PAGER   " windows.read
e2e_check "form after F2:
$(diff linux.read windows.read)" cmp -s linux.read windows.read
e2e_check "form after F3:
$(diff linux.written windows.written)" cmp -s linux.written windows.written
e2e_check "the pager's memory after F3:
$(diff linux/mem.txt windows/mem.txt)" cmp -s linux/mem.txt windows/mem.txt
# The title "E2E WRITE TEST" from word 2 on, Address1 1112223 in words 16 and 17.
e2e_check "the edits in the pager's memory" \
    eval 'sed "s/#.*//" windows/mem.txt | tr -s " \n" "  " | grep -q "4532 4520 5752 4954 4520 5445 5354"'
linux_session=$(win_session linux/trace.txt)
windows_session=$(win_session windows/trace.txt)
e2e_check "the sessions on the line:
  Linux   $linux_session
  Windows $windows_session" [ "$linux_session" = "$windows_session" ]
e2e_check "kq57.ovl after the session" cmp -s linux/kq57.ovl windows/kq57.ovl
e2e_finish
