#!/bin/bash
# kq57-prog --trace is a diagnosis, not the result: a trace file that cannot be opened is
# refused before anything goes to the pager (a FIFO without a reader at once, never waited
# for), one that fails later is named once on standard error while the exit status stays the
# pager's, and a trace file (it holds the passwords) is created 0600. Argument: the build
# directory.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
e2e_state_init
cd "$E2E_WORK" || exit 1
prog() { "$E2E_BUILD/kq57-prog" "$@"; }
has() { grep -qF -- "$2" "$1"; }
"$E2E_BUILD/kq57-state" export default.txt
e2e_sim_start --link COM1 --save mem.txt --trace sim.txt

# A full device: the pager is programmed all the same, and the trace's failure said once.
prog write default.txt --trace /dev/full 2>full.err
status=$?
e2e_check "/dev/full: exit status $status: $(cat full.err)" [ "$status" -eq 0 ]
e2e_check "/dev/full: the pager written" has full.err "kq57-prog: wrote and verified the pager"
warnings=$(grep -c "/dev/full" full.err)
e2e_check "/dev/full: $warnings lines name the trace" [ "$warnings" -eq 1 ]
e2e_check "/dev/full: the system's reason" has full.err "/dev/full: No space left on device"
e2e_check "/dev/full: the pager's memory saved" test -s mem.txt

# refused CASE TRACE REASON: exit 74 within 3 s, the file and the reason named, nothing sent.
refused() {
    local name=$1 trace=$2 reason=$3 before status took start
    before=$(grep -c "handshake" sim.txt)
    start=$(e2e_millis)
    timeout 10 "$E2E_BUILD/kq57-prog" read -o never.txt --trace "$trace" 2>"$name.err"
    status=$?
    took=$(($(e2e_millis) - start))
    e2e_check "$name: exit status $status, expected 74: $(cat "$name.err")" [ "$status" -eq 74 ]
    e2e_check "$name: refused after $took ms (limit 3000)" [ "$took" -lt 3000 ]
    e2e_check "$name: the file and the reason named: $(cat "$name.err")" \
        has "$name.err" "kq57-prog: $trace: the trace file cannot be opened for writing: $reason"
    e2e_check "$name: one line: $(cat "$name.err")" [ "$(grep -c . "$name.err")" -eq 1 ]
    e2e_check "$name: nothing sent to the pager" [ "$(grep -c "handshake" sim.txt)" -eq "$before" ]
    e2e_check "$name: no profile written" [ ! -e never.txt ]
}
mkfifo nobody-reads
refused fifo nobody-reads "No such device or address (a FIFO that nobody reads)"
refused missing-dir no/such/dir/trace.txt "No such file or directory"

# A new trace file is private; an existing one is made so.
prog read -o pager.txt --trace new-trace.txt 2>new.err
status=$?
e2e_check "new trace: exit status $status: $(cat new.err)" [ "$status" -eq 0 ]
e2e_check "new trace: mode $(stat -c %a new-trace.txt)" [ "$(stat -c %a new-trace.txt)" = 600 ]
e2e_check "new trace: bytes logged" grep -q ' COM1 out ' new-trace.txt
echo old >old-trace.txt && chmod 644 old-trace.txt
prog read -o pager.txt --trace old-trace.txt 2>/dev/null
e2e_check "old trace: mode $(stat -c %a old-trace.txt)" [ "$(stat -c %a old-trace.txt)" = 600 ]
e2e_check "old trace: replaced" e2e_not grep -q '^old$' old-trace.txt
e2e_finish
