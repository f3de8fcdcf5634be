#!/bin/bash
# kq57-prog as a background job of the terminal that kq57 then shows its form in (a user who
# typed "kq57-prog write ... &" and then "kq57"): it draws no progress bar, whose pieces the
# form would keep in its cells; its outcome line still comes. Argument: the build directory.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
e2e_state_init
cd "$E2E_WORK" || exit 1
e2e_sim_start --link COM1
"$E2E_BUILD/kq57-prog" read -o profile.txt 2>/dev/null || e2e_fail "kq57-prog read failed"

# An interactive shell with job control, as the user has.
e2e_start PS1='e2e$ ' bash --norc --noprofile -i
e2e_wait_for 'e2e$'
e2e_type "($(printf %q "$E2E_BUILD/kq57-prog") write profile.txt; echo \$? >prog.status) &"
e2e_send Enter
e2e_wait_for "kq57-prog: Checking Password"
e2e_type "$(printf %q "$E2E_BUILD/kq57")"
e2e_send Enter
e2e_wait_for "Esc: quit"
e2e_wait_until "kq57-prog to end" test -s prog.status
e2e_check "kq57-prog: exit status $(cat prog.status)" [ "$(cat prog.status)" -eq 0 ]
# Lines as written, however the terminal wrapped them.
written_has() { e2e_tmux capture-pane -p -J -t "$E2E_SESSION" | grep -qF -- "$1"; }
e2e_check "kq57-prog: its outcome on the terminal" written_has "kq57-prog: wrote and verified the pager"
e2e_check "no progress bar on the form: $(e2e_screen | grep -F '%')" e2e_not e2e_screen_has "%"
e2e_check "no progress bar on the form: $(e2e_screen | grep -F '#')" e2e_not e2e_screen_has "#"
e2e_send Escape
e2e_wait_until "kq57 to leave the form" eval '[ "$(e2e_pane "#{alternate_on}")" = 0 ]'
e2e_finish
