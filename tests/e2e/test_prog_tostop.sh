#!/bin/bash
# kq57-prog as a background job of a terminal that is set to stop background output (stty
# tostop) while the job is in its session: its next lines do not stop it half-way through the
# write; it writes and verifies the pager and its outcome line reaches the terminal. (Set
# before the start, the job stops at its first line, before anything is sent.) Argument: the
# build directory.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
e2e_state_init
cd "$E2E_WORK" || exit 1
e2e_sim_start --link COM1
"$E2E_BUILD/kq57-prog" read -o profile.txt 2>/dev/null || e2e_fail "kq57-prog read failed"
sed 's/^Title Line = .*/Title Line = "TOSTOP"/' profile.txt >tostop.txt

# An interactive shell with job control, as the user has.
e2e_start PS1='e2e$ ' bash --norc --noprofile -i
e2e_wait_for 'e2e$'
e2e_type "($(printf %q "$E2E_BUILD/kq57-prog") write tostop.txt; echo \$? >prog.status) &"
e2e_send Enter
e2e_wait_for "kq57-prog: Checking Password"
e2e_type "stty tostop"
e2e_send Enter
e2e_wait_until "kq57-prog to end" test -s prog.status
e2e_check "kq57-prog: exit status $(cat prog.status 2>/dev/null)" [ "$(cat prog.status 2>/dev/null)" = 0 ]
written_has() { e2e_tmux capture-pane -p -J -t "$E2E_SESSION" | grep -qF -- "$1"; }
e2e_check "kq57-prog: its outcome on the terminal" written_has "kq57-prog: wrote and verified the pager"
"$E2E_BUILD/kq57-prog" verify tostop.txt 2>verify.err
e2e_check "the pager holds the profile: $(cat verify.err)" [ $? -eq 0 ]
e2e_finish
