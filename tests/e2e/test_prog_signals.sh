#!/bin/bash
# kq57-prog holds the signals as kq57 does: Ctrl-C, SIGTERM and SIGHUP at about 40 % of a
# write take effect only once the pager is written and verified and the end byte has gone
# out; a line says so at once, with the word the write has reached, and one more at the
# end; the exit status is that of the signal and the port's settings are
# as they were. A failing session also runs to its end. Before the session a signal ends it
# at once, the port given back. Over a paced line (wire). Argument: the build directory.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/pager_trace.sh"
e2e_setup "$1"
e2e_state_init
cd "$E2E_WORK" || exit 1
"$E2E_BUILD/kq57-state" export default.txt
e2e_sim_start --link COM1 --line wire --save mem.txt --trace sim.txt

within() { [ "$1" -ge "$2" ] 2>/dev/null && [ "$1" -le "$3" ]; }
opened_port() { ls -l "/proc/$E2E_PID/fd" 2>/dev/null | grep -qF -- "$E2E_SIM_DEV"; }

# how: a key for e2e_send or a signal name for kill.
for case in "C-c INT 130" "TERM TERM 143" "HUP HUP 129"; do
    read -r how name status <<<"$case"
    title=$(printf 'HELD %-9s' "$name")
    before=$(fresh_port)
    start=$(pager_mark)
    e2e_start kq57-prog write default.txt --set "Title Line=\"$title\""
    # 14 of the 34 words written.
    e2e_wait_until "the write at 40 %" pager_count_at_least "$start" 14 "write word"
    if [ "$name" = INT ]; then
        # The bar on the way: the phase, the words, and the time left at the pace so far
        # (some 20 words to go, about 0.12 s each at 1200 bit/s).
        bar=$(e2e_screen | grep -F 'kq57-prog: writing')
        left=$(sed -nE 's/^kq57-prog: writing +\[#+\.+\] +[0-9]+% word (1[2-6]) of 34, ([0-9]+) s left *$/\2/p' <<<"$bar")
        e2e_check "the bar at 40 %: '$bar', the time left '$left' s within 1..6" within "$left" 1 6
    fi
    if [[ $how == C-* ]]; then e2e_send "$how"; else kill -"$how" "$E2E_PID"; fi
    # A line at once, while the write goes on, with how far it is.
    said="kq57-prog: SIG$name: stopping after the write: word "
    e2e_wait_until "the line about SIG$name" e2e_screen_has "$said"
    written=$(pager_count_since "$start" "write word")
    e2e_check "SIG$name: said while the write goes on ($written of 34 words written)" [ "$written" -lt 34 ]
    word=$(e2e_screen | grep -F "$said" | sed -E 's/.*word ([0-9]+) of 34$/\1/')
    e2e_check "SIG$name: said at word '$word' of 34, from 14 on and at most $written" \
        within "$word" 14 "$written"
    e2e_wait_exit
    e2e_check "SIG$name during the write: exit status $E2E_STATUS, expected $status" \
        [ "$E2E_STATUS" -eq "$status" ]
    pager_complete_write "$start" "SIG$name"
    e2e_check "SIG$name: the title in the pager's memory" pager_holds_text "$title"
    e2e_check "SIG$name: said so: $(e2e_screen | grep -v '^$' | tail -n 3)" e2e_screen_has \
        "kq57-prog: SIG$name came during the write, which was completed before stopping"
    e2e_check "SIG$name: wrote and verified" e2e_screen_has "kq57-prog: wrote and verified the pager"
    e2e_check "SIG$name: the port's settings restored" [ "$(port_modes)" = "$before" ]
done

# Before the session (the DTR pulse train): at once, nothing sent, the port given back.
before=$(fresh_port)
start=$(pager_mark)
e2e_start kq57-prog write default.txt
e2e_wait_until "the port to be opened" opened_port
kill -TERM "$E2E_PID"
t0=$(e2e_millis)
e2e_wait_exit
took=$(($(e2e_millis) - t0))
e2e_check "TERM before the session: exit status $E2E_STATUS" [ "$E2E_STATUS" -eq 143 ]
e2e_check "TERM before the session: ended after $took ms (limit 1000)" [ "$took" -lt 1000 ]
e2e_check "TERM before the session: nothing reached the pager" [ "$(pager_count_since "$start" "handshake")" -eq 0 ]
e2e_check "TERM before the session: the port's settings restored" [ "$(port_modes)" = "$before" ]
e2e_check "TERM before the session: no line about a held signal" e2e_screen_lacks "came during"

# A session that fails (a silent pager) still runs to its end, and the line says so.
e2e_sim_stop
e2e_sim_start --link COM1 --silent --trace silent.txt
e2e_start kq57-prog read -o never.txt
e2e_wait_until "the first handshake" grep -q "handshake" silent.txt
kill -TERM "$E2E_PID"
e2e_wait_exit
e2e_check "TERM in a failing session: exit status $E2E_STATUS" [ "$E2E_STATUS" -eq 143 ]
e2e_check "TERM in a failing session: the failure reported" \
    e2e_screen_has "kq57-prog: Can not Communicate with Pager !!!"
e2e_check "TERM in a failing session: said so: $(e2e_screen | grep -v '^$' | tail -n 2)" \
    e2e_screen_has "kq57-prog: SIGTERM came during the read, which ran to its end before stopping"
e2e_finish
