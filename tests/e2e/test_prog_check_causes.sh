#!/bin/bash
# kq57-prog check against kq57-sim on a real pseudo-terminal, for the causes that the line's
# first findings alone would blame on the cable or the pager: another program that reads the
# port (cat), a pager that answers too late, a line that answers without echo, and an echo slow
# enough to slow every transfer. Each is its own verdict, agreeing with the findings. The port
# given with --port is the one named. kq57-prog read and kq57's row 23 give the same reason
# for the other program; a user who cannot see root's processes is told so. Argument: the
# build directory.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
e2e_state_init 1200
cd "$E2E_WORK" || exit 1

prog=("$E2E_BUILD/kq57-prog")
check() {
    local name=$1 code=$2
    shift 2
    "${prog[@]}" check "$@" >"$name.out" 2>"$name.err"
    local status=$?
    e2e_check "$name: exit status $status, expected $code: $(cat "$name.out" "$name.err")" \
        [ "$status" -eq "$code" ]
}
has() { grep -qxF -- "$2" "$1.out"; }
value() { sed -n "s/^$2: //p" "$1.out"; }
verdict() { value "$1" verdict; }

# cat PID has the device open, as /proc shows it.
holds() { [ "$(readlink "/proc/$1/fd/0")" = "$2" ]; }

# Another program reads the port: it opened it before kq57 and takes the echoes.
e2e_sim_start --link COM1
cat <"$E2E_SIM_DEV" >/dev/null &
reader=$!
e2e_wait_until "cat on the port" holds "$reader" "$E2E_SIM_DEV"
check shared 1 --port "$E2E_SIM_DEV"
e2e_check "shared: the reader found: $(value shared "also open")" has shared "also open: pid $reader (cat)"
e2e_check "shared: the simulator is not counted" e2e_not grep -q "also open: .*kq57-sim" shared.out
e2e_check "shared: verdict: $(verdict shared)" has shared \
    "verdict: another program has the port open and takes its bytes: pid $reader (cat) - close it"
e2e_check "shared: the port as given: $(value shared port)" has shared "port: $E2E_SIM_DEV"
# kq57-prog read says the same in its failure line.
"${prog[@]}" read -o read.txt 2>read.err
e2e_check "read: exit status 1" [ $? -eq 1 ]
e2e_check "read: the reason: $(cat read.err)" \
    grep -qF "another program has the port open and takes its bytes: pid $reader (cat) - close it" read.err
# kq57's row 23 after F2.
e2e_start kq57
e2e_wait_for "Esc: quit"
e2e_send F2
row23() { e2e_row 23 | sed 's/^ *//; s/ *$//'; }
names_reader() { row23 | grep -qE "pid $reader \(cat\) (has the port open: close it|- close it)$"; }
e2e_wait_until "row 23 to name cat" names_reader
e2e_send Escape
e2e_wait_exit
# A user who may not look at root's processes: check says it could not see them all.
if [ "$(id -u)" -eq 0 ]; then
    command -v setpriv >/dev/null || e2e_fail "setpriv (util-linux) is needed to run as a user"
    chmod 755 "$E2E_ROOT" "$E2E_WORK"
    chmod 644 kq57.ovl
    chmod 666 "$E2E_SIM_DEV"
    prog=(setpriv --reuid=65534 --regid=65534 --clear-groups "$E2E_BUILD/kq57-prog")
    check hidden 1
    prog=("$E2E_BUILD/kq57-prog")
    e2e_check "hidden: not seen said: $(value hidden "not seen")" grep -q "^not seen: the open files of other users' programs" hidden.out
    e2e_check "hidden: also open: $(value hidden "also open")" has hidden "also open: by no other program that could be seen"
    e2e_check "hidden: the verdict says so: $(verdict hidden)" \
        grep -q "^verdict: .* (other users' programs could not be looked at: one of them may have the port open)$" hidden.out
fi
kill "$reader"
wait "$reader" 2>/dev/null
# With the reader gone the same line is ready, and no other program is named.
check alone 0
e2e_check "alone: verdict: $(verdict alone)" has alone "verdict: the pager answers: the port is ready"
e2e_check "alone: nobody else: $(value alone "also open")" grep -q "^also open: by no other program" alone.out
e2e_sim_stop

# A pager that answers 400 ms late: its answer comes after the PC gave up waiting.
e2e_sim_start --link COM1 --late 400
check late 1
late_re='^verdict: the pager answers after (4[0-4][0-9]) ms; it must answer within 164 ms$'
e2e_check "late: verdict: $(verdict late)" grep -qE "$late_re" late.out
e2e_check "late: answered" has late "pager answered: yes"
e2e_check "late: not 'is it on'" e2e_not grep -q "is it on and ready" late.out
e2e_sim_stop
# Later than the handshake's attempts are apart: the figure is still the pager's own.
e2e_sim_start --link COM1 --late 1000
check later 1
e2e_check "later: verdict: $(verdict later)" \
    grep -qE '^verdict: the pager answers after (10[0-4][0-9]) ms; it must answer within 164 ms$' later.out
e2e_sim_stop

# A line that answers without echo: the pager's answers must not pass for echoes.
e2e_sim_start --link COM1 --no-echo
check no-echo 1
e2e_check "no echo: not 'line echoes: yes'" e2e_not grep -q "^line echoes: yes" no-echo.out
e2e_check "no echo: line echoes: $(value no-echo "line echoes")" grep -q "^line echoes: no" no-echo.out
e2e_check "no echo: answered" has no-echo "pager answered: yes"
e2e_check "no echo: no echo latency" has no-echo "echo latency: none measured"
e2e_check "no echo: verdict: $(verdict no-echo)" has no-echo \
    "verdict: the pager answers, but the line does not echo the PC's bytes: use the pager's half-duplex cable, on which the PC hears what it sends"
e2e_sim_stop

# An echo that takes about 67 ms where a byte takes 9.2 ms: ready, but slow, with the figure.
e2e_sim_start --link COM1 --line usb:50 --jitter 10
check slow 0
slow_re='^verdict: the pager answers, but the line.s echo takes ([6-7][0-9]) ms where a byte takes 9.2 ms: '
e2e_check "slow: verdict: $(verdict slow)" grep -qE "$slow_re" slow.out
figure=$(sed -nE "s/$slow_re.*/\1/p" slow.out)
median=$(value slow "echo latency" | sed 's/^median \([0-9]*\).*/\1/')
e2e_check "slow: the figure $figure ms is the echo median $median ms" \
    awk -v f="$figure" -v m="$median" 'BEGIN { exit !(f - m <= 1 && m - f <= 1) }'
e2e_sim_stop

# The device given with --port is named in every line, not COM1.
check missing 6 --port "$E2E_ROOT/unplugged"
e2e_check "missing: port line: $(value missing port)" has missing "port: $E2E_ROOT/unplugged"
e2e_check "missing: open line: $(value missing open)" has missing "open: $E2E_ROOT/unplugged: not found"
e2e_check "missing: no COM1 anywhere: $(grep COM1 missing.out missing.err)" \
    e2e_not grep -q COM1 missing.out missing.err
"${prog[@]}" read -o read.txt --port "$E2E_ROOT/unplugged" 2>read-missing.err
e2e_check "read --port: no COM1: $(cat read-missing.err)" e2e_not grep -q COM1 read-missing.err
e2e_check "read --port: the device named: $(cat read-missing.err)" \
    grep -qF "kq57-prog: $E2E_ROOT/unplugged: not found - the device given with --port" read-missing.err
e2e_finish
