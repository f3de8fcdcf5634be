#!/bin/bash
# F2 shows " Checking Password ..." at once, not only after the half second of wake-up bytes
# at 110 bit/s: the user sees the key taken. Argument: the build directory.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
e2e_state_init
cd "$E2E_WORK" || exit 1
e2e_sim_start --link COM1 --trace trace.txt

e2e_start kq57
e2e_wait_for "Esc: quit"
e2e_send F2
e2e_wait_status " Checking Password ..."
# Six wake-up bytes of about 91 ms each go out before the handshake; the text must stand
# before most of them.
wakes=$(grep -c 'wake-up' trace.txt)
echo "wake-up bytes on the line when the status appeared: $wakes"
e2e_check "status shown only after $wakes wake-up bytes" [ "$wakes" -le 4 ]
e2e_wait_status "  Read Pager OK !  "
e2e_finish
