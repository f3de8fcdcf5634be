#!/bin/bash
# A state file whose parity and stop-bit values are any the line format can take (only the
# low three bits of the parity code count, the stop bit is (stopBits - 1) AND 1) starts the
# program, and F2 reads the pager with odd parity (-7) and two stop bits (0); port 3 in the
# same file is refused with 505 and the reason.
# Argument: the build directory.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
cd "$E2E_WORK" || exit 1
e2e_sim_start --link COM1

# settings PORT PARITY STOPBITS DATABITS BAUD: a fresh file with these settings and their sum.
settings() {
    rm -f kq57.ovl && e2e_state_init
    e2e_state_settings "$@"
}

# port parity stop data baud read: the form comes up; with read, F2 works on the line too.
while read -r port parity stop data baud read; do
    what="parity $parity, stop bits $stop"
    settings "$port" "$parity" "$stop" "$data" "$baud"
    e2e_start kq57
    e2e_wait_for "Esc: quit"
    if [ "$read" = read ]; then
        e2e_send F2
        e2e_wait_status "  Read Pager OK !  "
    fi
    e2e_send Escape
    e2e_wait_exit
    e2e_check "$what: exit status $E2E_STATUS" [ "$E2E_STATUS" -eq 0 ]
done <<'EOF'
1 8 3 8 1200 -
1 -7 0 8 1200 read
EOF

settings 3 0 2 8 1200
e2e_start kq57
e2e_wait_exit
e2e_check "port 3: exit status $E2E_STATUS" [ "$E2E_STATUS" -eq 1 ]
e2e_check "port 3: refused as damaged" e2e_screen_has "Error code: 505"
joined_screen() { e2e_tmux capture-pane -p -J -t "$E2E_SESSION"; }
e2e_check "port 3: the reason" grep -qF "no port can use (port 3, not COM1 or COM2)" <<<"$(joined_screen)"
e2e_finish
