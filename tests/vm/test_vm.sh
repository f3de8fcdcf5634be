#!/bin/bash
# kq57 on the kernel's own serial drivers: Debian's kernel in QEMU, the real kq57 and kq57-prog
# in the guest, kq57-sim on the host. On one port, the emulated 16550 (8250 driver) or QEMU's
# FTDI adapter (ftdi_sio): ten F2 and ten F3 through kq57 in a terminal, kq57-prog read and
# write, on the adapter also the adapter pulled out in the middle of F3 and plugged back, and
# the wake-up's waveform rebuilt from QEMU's trace of what the driver asked the hardware for.
# Arguments: the build directory (normal build), the port (16550 or ftdi).
E2E_TIMEOUT=${E2E_TIMEOUT:-60} # one F2 or F3 on an emulated processor
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
[[ "${2:-}" =~ ^(16550|ftdi)$ ]] || e2e_fail "usage: $0 BUILD_DIR 16550|ftdi"
ROUNDS=${VM_ROUNDS:-10}
vm_boot
echo "boot: $VM_BOOT_SECONDS s"

# The pager's title line (words 2..8) from a simulator's saved memory.
pager_title() {
    local hex
    hex=$(sed 's/#.*//' "$1" | tr -s ' \n' '\n\n' | grep . | sed -n 3,9p | tr -d '\n')
    printf "$(sed 's/../\\x&/g' <<<"$hex")"
}
failed() { e2e_status_has "Can not" || e2e_status_has "error" || e2e_status_has "failure"; }
ended() { e2e_status_has "$1" || failed; }
# command_passes KEY OK_TEXT: presses KEY and waits for the command's outcome and the cleared
# status line.
command_passes() {
    e2e_send "$1"
    e2e_wait_until "\"$2\" or a failure" ended "$2"
    local ok=0
    failed && ok=1 && echo "  $1 failed: $(e2e_row 22 | tr -s ' ') / $(e2e_row 23 | tr -s ' ')"
    e2e_wait_until "the status line to clear" e2e_status_blank
    return $ok
}

# rounds PORT: F2 and F3 ROUNDS times each through kq57 on COM1 of /work/PORT.
rounds() {
    local port=$1 mem=$E2E_ROOT/mem-$1.txt f2=0 f3=0 i title
    for ((i = 1; i <= ROUNDS; i++)); do
        command_passes F2 "  Read Pager OK !  " && f2=$((f2 + 1))
        title=$(printf '%-5s F3 NO %02d' "$port" "$i")
        e2e_type "$title"
        e2e_wait_until "the title typed" e2e_cell_is 25 8 "$title"
        if command_passes F3 "  Write Pager OK !  " && [ "$(pager_title "$mem")" = "$title" ]; then
            f3=$((f3 + 1))
        fi
    done
    echo "$port: F2 passed $f2 of $ROUNDS, F3 passed $f3 of $ROUNDS"
    e2e_check "$port: F2 passed $f2 of $ROUNDS" [ "$f2" -eq "$ROUNDS" ]
    e2e_check "$port: F3 passed $f3 of $ROUNDS" [ "$f3" -eq "$ROUNDS" ]
}

start_kq57() {
    vm_type "clear; kq57; report kq57-$1 \$?"
    e2e_wait_for "Esc: quit"
}
quit_kq57() {
    e2e_send Escape
    vm_wait_report "kq57-$1"
    e2e_check "kq57 on $1 exit status $VM_REPORT" [ "$VM_REPORT" = 0 ]
}

# kq57-prog reads the pager into a profile and writes it back with a new title.
prog_read_write() {
    vm_run "kq57-prog read -o /tmp/$1.profile"
    e2e_check "$1: kq57-prog read exit status $VM_STATUS: $(cat "$VM_OUTPUT")" [ "$VM_STATUS" = 0 ]
    vm_run "kq57-prog write /tmp/$1.profile --set 'Title Line=\"PROG $1\"'"
    e2e_check "$1: kq57-prog write exit status $VM_STATUS: $(cat "$VM_OUTPUT")" [ "$VM_STATUS" = 0 ]
    e2e_check "$1: the pager's title after kq57-prog write: $(pager_title "$E2E_ROOT/mem-$1.txt")" \
        [ "$(pager_title "$E2E_ROOT/mem-$1.txt")" = "$(printf '%-14s' "PROG $1")" ]
}

# kq57-prog check PORT DRIVER WAKEUP: the port check names the kernel's driver and the wake-up it
# chose, and finds the pager ready.
prog_check() {
    vm_run "kq57-prog check"
    echo "kq57-prog check on $1: exit status $VM_STATUS"
    sed 's/^/  /' "$VM_OUTPUT"
    e2e_check "$1: kq57-prog check exit status $VM_STATUS" [ "$VM_STATUS" = 0 ]
    e2e_check "$1: the driver is $2" grep -qx "driver: $2" "$VM_OUTPUT"
    e2e_check "$1: the wake-up is $3" grep -q "^wake-up: $3" "$VM_OUTPUT"
    # An on-board 16550 holds the echo until its FIFO time-out, which check reports as slow.
    local verdict="verdict: the pager answers: the port is ready"
    [ "$2" = serial ] && verdict="verdict: the pager answers(: the port is ready|, but the line's echo takes [0-9]+ ms where a byte takes 9.2 ms: .*)"
    e2e_check "$1: the verdict" grep -qxE "$verdict" "$VM_OUTPUT"
}

# The adapter pulled out in the middle of F3 and plugged back: the message within 2 s, no
# crash, no hang, no spinning, the state file intact, and the next F2 works.
unplug_during_write() {
    local title="UNPLUGGED  F3 " t0 ms cpu0 cpu1
    e2e_type "$title"
    e2e_wait_until "the title typed" e2e_cell_is 25 8 "$title"
    e2e_send F3
    writing() { [[ "$(e2e_row 22)" =~ "Writing to Pager "\ *([0-9]+)% ]] && [ "${BASH_REMATCH[1]}" -ge 25 ]; }
    e2e_wait_until "the write under way" writing
    t0=$(e2e_millis)
    vm_qmp device_del '{"id": "ftdi"}'
    e2e_wait_until "a failure message" failed
    ms=$(($(e2e_millis) - t0))
    echo "unplug in the middle of F3: \"$(e2e_row 22 | sed 's/^ *//; s/ *$//')\" after $ms ms"
    e2e_check "the message within 2 s (took $ms ms)" [ "$ms" -le 2000 ]
    vm_wait_report remove-ttyUSB0
    e2e_wait_until "the status line to clear" e2e_status_blank
    echo "row 23 after it: $(e2e_row 23 | sed 's/^ *//; s/ *$//')"
    # The adapter is gone and kq57 idles in its editor: QEMU's one processor must idle too.
    cpu0=$(vm_cpu_ms) t0=$(e2e_millis)
    e2e_send Down
    e2e_wait_until "the cursor on the welcome line" e2e_cursor_at "24,8"
    e2e_send Up
    e2e_wait_until "the cursor back on the title" e2e_cursor_at "24,7"
    until [ $(($(e2e_millis) - t0)) -ge 3000 ]; do sleep 0.1; done
    cpu1=$(vm_cpu_ms)
    echo "QEMU's processor time while kq57 idles without its adapter: $((cpu1 - cpu0)) ms in 3 s"
    e2e_check "QEMU busy $((cpu1 - cpu0)) ms of 3000 (limit 900)" [ $((cpu1 - cpu0)) -lt 900 ]

    vm_qmp device_add "$VM_FTDI_DEVICE"
    vm_wait_report add-ttyUSB0
    command_passes F2 "  Read Pager OK !  "
    e2e_check "F2 after the adapter came back" [ $? -eq 0 ]
}

# waveform PORT EXPECTED [ARGS]: every session opening's wake-up, rebuilt from the trace.
waveform() {
    local port=$1 expected=$2 out=$E2E_ROOT/wave-$1.txt
    shift 2
    python3 "$VM_DIR/waveform.py" "$VM_TRACE" --port "$port" --since "$VM_READY_TIME" \
        --expect "$expected" "$@" >"$out"
    local status=$?
    echo "waveform on the $port port: the first wake-up, those made again, the count:"
    { head -n 1 "$out"; grep 'made again)' "$out"; grep -v '^wake-up ' "$out"; } | uniq
    e2e_check "the $port port's wake-ups: $(grep -E 'ms: |expected' "$out" | head -n 3)" [ "$status" = 0 ]
}
port=$2
driver=serial wakeup="bytes at 110 bit/s" method="bytes at 110 bit/s"
[ "$port" = ftdi ] && driver=ftdi_sio wakeup="timed break" method=break
cd "$E2E_WORK" || exit 1
vm_type "cd /work/$port"
# A user setting up the port checks it first.
prog_check "$port" "$driver" "$wakeup"
start_kq57 "$port"
rounds "$port"
last_title=$(printf '%-5s F3 NO %02d' "$port" "$ROUNDS")
if [ "$port" = ftdi ]; then
    unplug_during_write
    last_title="UNPLUGGED  F3 "
fi
quit_kq57 "$port"
vm_run "kq57-state check && kq57-state show"
e2e_check "the state file: $(cat "$VM_OUTPUT")" [ "$VM_STATUS" = 0 ]
e2e_check "the state file holds the last title written, $last_title" grep -qF "$last_title" "$VM_OUTPUT"
prog_read_write "$port"

# Every session opening woke the pager: kq57-prog check, read and write, F2 and F3 ROUNDS
# times each; on the adapter also the interrupted F3 and the F2 after the replug.
openings=$((3 + 2 * ROUNDS))
[ "$port" = ftdi ] && openings=$((openings + 2))
waveform "$port" "$openings" --method "$method" --bytes "$VM_FTDI_BYTES"
echo "VM test on $port: $SECONDS s"
vm_keep_run "$port"
e2e_finish
