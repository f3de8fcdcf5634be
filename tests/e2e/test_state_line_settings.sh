#!/bin/bash
# A state file whose parity and stop-bit values are any the line format can take (only the
# low three bits of the parity code count, the stop bit is (stopBits - 1) AND 1) starts the
# program, and F2 reads the pager with them; port 3 in the same file is refused with 505.
# Argument: the build directory.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
cd "$E2E_WORK" || exit 1
e2e_sim_start --link COM1

# settings PORT PARITY STOPBITS DATABITS BAUD: a fresh file with these settings and their sum.
settings() {
    rm -f kq57.ovl && e2e_state_init
    python3 - "$@" <<'PY'
import struct, sys
values = [int(v) for v in sys.argv[1:]]
section = struct.pack("<5h", *values) + struct.pack("<H", sum(v & 0xFFFF for v in values) & 0xFFFF)
with open("kq57.ovl", "r+b") as f:
    f.seek(130)
    f.write(section)
PY
}

# port parity stop data baud
while read -r port parity stop data baud; do
    what="parity $parity, stop bits $stop"
    settings "$port" "$parity" "$stop" "$data" "$baud"
    e2e_start kq57
    e2e_wait_for "Esc: quit"
    e2e_send F2
    e2e_wait_status "  Read Pager OK !  "
    e2e_send Escape
    e2e_wait_exit
    e2e_check "$what: exit status $E2E_STATUS" [ "$E2E_STATUS" -eq 0 ]
done <<'EOF'
1 8 3 8 1200
1 -7 0 8 1200
EOF

settings 3 0 2 8 1200
e2e_start kq57
e2e_wait_exit
e2e_check "port 3: exit status $E2E_STATUS" [ "$E2E_STATUS" -eq 1 ]
e2e_check "port 3: refused as damaged" e2e_screen_has "Error code: 505"
e2e_finish
