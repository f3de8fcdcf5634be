#!/bin/bash
# kq57-prog check against kq57-sim on a real pseudo-terminal: the verdict and the exit status
# for a good pager, a line without echo, an echo without an answer (a pager switched off), a
# rejected password, a missing port, a regular file, a port another process holds (named)
# and a port the user may not open. Findings are "label: value" lines; no password is shown.
# Argument: the build directory.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
# The findings name the speed and the latencies are judged against its byte time: 1200 bit/s,
# set here rather than taken from a fresh state file's default.
e2e_state_init 1200
cd "$E2E_WORK" || exit 1

# check NAME CODE [ARGS]...: runs kq57-prog check; stdout in NAME.out, stderr in NAME.err.
check() {
    local name=$1 code=$2
    shift 2
    "${prog[@]}" check "$@" >"$name.out" 2>"$name.err"
    local status=$?
    e2e_check "$name: exit status $status, expected $code: $(cat "$name.out" "$name.err")" \
        [ "$status" -eq "$code" ]
    e2e_check "$name: one finding a line: $(grep -v '^[-a-zA-Z0-9 /]*: ' "$name.out")" \
        e2e_not grep -qv '^[-a-zA-Z0-9 /]*: ' "$name.out"
}
prog=("$E2E_BUILD/kq57-prog")
has() { grep -qxF -- "$2" "$1.out"; }
value() { sed -n "s/^$2: //p" "$1.out"; }

e2e_sim_start --link COM1 --password 1234 --trace good.trace
check good 0 --password 1234 --trace good-prog.trace
e2e_check "good: verdict" has good "verdict: the pager answers: the port is ready"
e2e_check "good: the device resolved" has good "device: COM1 -> $E2E_SIM_DEV"
e2e_check "good: the driver" has good "driver: none: a pseudo-terminal (no breaks, no modem lines)"
e2e_check "good: echoes" grep -qx 'line echoes: yes ([0-9]* of [0-9]* bytes since the handshake)' good.out
for line in "pager answered: yes" "password: accepted" 'pager version: "24"' "open: yes" \
    "line settings: 1200 bit/s 8N2" \
    "ModemManager: not running" "brltty: not running"; do
    e2e_check "good: '$line'" has good "$line"
done
# A pseudo-terminal takes any speed: the wake-up stays bytes at 110 bit/s.
e2e_check "good: wake-up: $(value good wake-up)" grep -q '^wake-up: bytes at 110 bit/s' good.out
for label in "echo latency" "answer latency"; do
    e2e_check "good: $label: $(value good "$label")" \
        grep -qE "^$label: median [0-9.]+ ms, worst [0-9.]+ ms \([1-9][0-9]* " good.out
done
# A byte at 1200 bit/s 8N2 takes 9.2 ms on the line: its echo cannot come sooner, and an
# answer, after the echo, not before two byte times.
median() { value good "$1" | sed 's/^median \([0-9.]*\) ms.*/\1/'; }
e2e_check "good: echo median $(median "echo latency") ms is at least a byte time" \
    awk -v m="$(median "echo latency")" 'BEGIN { exit !(m >= 9.1 && m < 100) }'
e2e_check "good: answer median $(median "answer latency") ms is at least two byte times" \
    awk -v m="$(median "answer latency")" 'BEGIN { exit !(m >= 18.3 && m < 200) }'
e2e_check "good: --trace kept every byte" grep -q ' COM1 in  35$' good-prog.trace
e2e_check "good: no password shown" e2e_not grep -q 1234 good.out good.err
e2e_check "good: nothing written" e2e_not grep -q 'write word' good.trace
e2e_check "good: the session ended" grep -q 'end of session' good.trace
check rejected 2
e2e_check "rejected: verdict" has rejected \
    "verdict: the pager rejected the password: give its password with --password NNNN"
e2e_check "rejected: said so" has rejected "password: rejected"

# A busy port: another process holds the lock kq57 takes; check names it.
flock "$E2E_SIM_DEV" sleep 60 &
holder=$!
e2e_wait_until "the lock" grep -q "FLOCK.* $holder " /proc/locks
check busy 6
kill "$holder"
wait "$holder" 2>/dev/null
e2e_check "busy: the holder named" has busy "holder: pid $holder (flock)"
e2e_check "busy: verdict" has busy \
    "verdict: COM1 is in use: end the program that holds it, then try again"
e2e_sim_stop

e2e_sim_start --link COM1 --silent
check no-echo 1
e2e_check "no echo: verdict" has no-echo "verdict: no echo from the line: check the cable and the adapter"
e2e_check "no echo: said so" grep -qx 'line echoes: no (0 of [1-9][0-9]*)' no-echo.out
e2e_check "no echo: no answer" has no-echo "pager answered: no"
e2e_check "no echo: password not reached" has no-echo "password: not reached"
e2e_sim_stop

e2e_sim_start --link COM1 --off
check off 1
e2e_check "off: verdict" has off \
    "verdict: the line echoes but the pager did not answer: is it on and ready?"
e2e_check "off: echoes" grep -q '^line echoes: yes' off.out
e2e_check "off: no answer" has off "pager answered: no"
# The calibration byte's echo stands in for the handshake's, whose echo then passes for
# the answer: the password goes out and gets no reply.
e2e_check "off: no reply to the password" has off "password: sent, no reply"
e2e_check "off: echo latency measured" grep -qE '^echo latency: median [0-9.]+ ms' off.out
e2e_sim_stop

check missing 6 --port "$E2E_ROOT/unplugged"
e2e_check "missing: verdict" has missing \
    "verdict: $E2E_ROOT/unplugged is missing: plug the adapter in, or name its device with --port"
e2e_check "missing: the reason" has missing "open: $E2E_ROOT/unplugged: not found"
echo "not a port" >regular.txt
check regular 6 --port regular.txt
e2e_check "regular file: verdict" has regular \
    "verdict: regular.txt is not a serial device: name the adapter's device with --port"

# No permission: as a user who is not in the device's group (the tests may run as root, who
# may open anything).
e2e_sim_start --link COM1
groups=(dialout root)
if [ "$(id -u)" -eq 0 ]; then
    command -v setpriv >/dev/null || e2e_fail "setpriv (util-linux) is needed to run as a user"
    chmod 755 "$E2E_ROOT" "$E2E_WORK"
    chmod 644 kq57.ovl
    prog=(setpriv --reuid=65534 --regid=65534 --clear-groups "$E2E_BUILD/kq57-prog")
else
    groups=("$(id -gn)") # the owner's own device, with a mode that keeps even the owner out
fi
for group in "${groups[@]}"; do
    chgrp "$group" "$E2E_SIM_DEV" && chmod 660 "$E2E_SIM_DEV"
    [ "$(id -u)" -eq 0 ] || chmod 000 "$E2E_SIM_DEV"
    check "denied-$group" 6
    want="verdict: no permission to open COM1: ask for read and write access to the device"
    [ "$group" = dialout ] && want="verdict: no permission to open COM1: join the dialout group (sudo usermod -aG dialout \$USER), then log in again"
    e2e_check "no permission ($group): verdict" has "denied-$group" "$want"
    e2e_check "no permission ($group): the mode shown: $(value "denied-$group" permissions)" \
        grep -qE "^permissions: c[-rw]{9} [a-z0-9_-]+:$group, read and write denied$" "denied-$group.out"
done
if [ "$(id -u)" -eq 0 ]; then
    e2e_check "no permission: not in dialout" has denied-dialout \
        "dialout group: you are not in it (sudo usermod -aG dialout \$USER, then log in again)"
fi

prog=("$E2E_BUILD/kq57-prog")
"${prog[@]}" check --help >help.out
e2e_check "check --help: the exit status told" grep -q "^  6   the port is unusable" help.out
e2e_finish
