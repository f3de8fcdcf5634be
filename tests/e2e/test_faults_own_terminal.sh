#!/bin/bash
# COM1 or COM2 linked to the terminal kq57 itself runs in (/dev/tty, or the terminal's own
# device): the port is refused like any unusable device, no protocol byte lands on the screen,
# and the terminal is whole after Esc. Argument: the build directory.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
e2e_state_init
cd "$E2E_WORK" || exit 1

ln -s /dev/tty COM1
e2e_start kq57
e2e_wait_for "Esc: quit"
ln -s "$(e2e_pane '#{pane_tty}')" COM2

for port in COM1 COM2; do
    [ "$port" = COM2 ] && e2e_send F1 && e2e_wait_for "[COM2]"
    : >"status.$port"
    e2e_send F2
    e2e_watch_status "status.$port" " Can not Communicate with Pager !!! "
    e2e_check "$port: no protocol bytes on the status line: $(cut -d' ' -f2- "status.$port" | tr '\n' '|')" \
        e2e_not grep -q 'Password \.\.\..' "status.$port"
    device=$(readlink "$port")
    refused() {
        e2e_screen_has "$port ($device): is the terminal kq57 runs in" ||
            e2e_screen_has "$port (${device#/dev/}): is the terminal kq57 runs in"
    }
    e2e_check "$port: refusal named on row 23: $(e2e_row 23)" refused
done

e2e_send Escape
e2e_wait_exit
e2e_check "exit status $E2E_STATUS" [ "$E2E_STATUS" -eq 0 ]
e2e_check "terminal restored" e2e_terminal_restored
e2e_finish
