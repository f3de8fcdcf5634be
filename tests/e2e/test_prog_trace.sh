#!/bin/bash
# kq57-prog --trace is a diagnosis, not the result: a trace file that cannot be opened is
# refused before anything goes to the pager (a FIFO without a reader at once, never waited
# for), one that fails later is named once on standard error while the exit status stays the
# pager's, and a trace file (it holds the passwords) is created 0600. Argument: the build
# directory. A trace never holds the session up: into a FIFO whose reader never reads (the
# pipe full), kq57-prog writes the pager in its usual time, drops what does not fit and says
# so once with the count; into a pipe whose reader goes away (head -c 300) the write goes on
# with one warning, as past the file size limit. kq57-sim's trace, the same writer, keeps the pager answering.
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

# The usual time of a write, with a trace file.
start=$(e2e_millis)
prog write default.txt --trace usual.txt 2>usual.err
status=$?
usual=$(($(e2e_millis) - start))
e2e_check "usual write: exit status $status: $(cat usual.err)" [ "$status" -eq 0 ]

# stalled_reader FIFO: a reader that holds FIFO open and never reads, after it filled the
# pipe to the last byte through a second descriptor of its own; it touches FIFO.ready then.
# A writer that opens FIFO finds a reader there and a pipe that takes nothing. STALLED_PID.
cat >stalled.py <<'EOF'
import os
import sys
import time

fifo, ready = sys.argv[1], sys.argv[2]
reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
writer = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
for chunk in (b"x" * 4096, b"x"):
    try:
        while True:
            os.write(writer, chunk)
    except BlockingIOError:
        pass
os.close(writer)
open(ready, "w").close()
time.sleep(300)  # killed by the test long before; gone by itself should the test end early
EOF
stalled_reader() {
    mkfifo "$1"
    python3 stalled.py "$1" "$1.ready" >/dev/null 2>&1 &
    STALLED_PID=$!
    e2e_wait_until "the stalled reader of $1" test -e "$1.ready"
}
stalled_reader stalled
start=$(e2e_millis)
timeout -k 5 120 "$E2E_BUILD/kq57-prog" write default.txt --trace stalled 2>stalled.err
status=$?
took=$(($(e2e_millis) - start))
kill "$STALLED_PID"
wait "$STALLED_PID" 2>/dev/null
limit=$((usual * 3 / 2 + 3000))
e2e_check "stalled FIFO: exit status $status, expected 0 as without a trace: $(cat stalled.err)" \
    [ "$status" -eq 0 ]
e2e_check "stalled FIFO: took $took ms, usually $usual (limit $limit)" [ "$took" -le "$limit" ]
e2e_check "stalled FIFO: the pager written" has stalled.err "kq57-prog: wrote and verified the pager"
e2e_check "stalled FIFO: the lines dropped counted, once: $(cat stalled.err)" \
    [ "$(grep -cE '^kq57-prog: stalled: the trace is incomplete: [0-9]+ lines dropped, as its reader did not keep up \(the pager.s outcome is not affected\)$' stalled.err)" -eq 1 ]
e2e_check "stalled FIFO: one line names the trace" [ "$(grep -c 'stalled' stalled.err)" -eq 1 ]

# A reader that goes away after 300 bytes. kq57-prog ignores SIGPIPE itself, so that the write
# to the closed pipe returns EPIPE.
(
    "$E2E_BUILD/kq57-prog" write default.txt --trace /dev/stdout 2>head.err | head -c 300 >head.out
    echo "${PIPESTATUS[0]}" >head.status
)
status=$(cat head.status)
e2e_check "head -c 300: exit status $status, expected 0: $(cat head.err)" [ "$status" -eq 0 ]
e2e_check "head -c 300: 300 bytes of the trace" [ "$(wc -c <head.out)" -eq 300 ]
e2e_check "head -c 300: the pager written" has head.err "kq57-prog: wrote and verified the pager"
e2e_check "head -c 300: one warning: $(cat head.err)" \
    [ "$(grep -c '/dev/stdout: Broken pipe: the trace is incomplete' head.err)" -eq 1 ]

# A trace past the file size limit (kq57-prog ignores SIGXFSZ itself, so that the write
# returns EFBIG): one warning, the pager written all the same.
(
    ulimit -f 2
    exec "$E2E_BUILD/kq57-prog" write default.txt --trace big.txt 2>big.err
)
status=$?
e2e_check "file size limit: exit status $status, expected 0: $(cat big.err)" [ "$status" -eq 0 ]
e2e_check "file size limit: the pager written" has big.err "kq57-prog: wrote and verified the pager"
e2e_check "file size limit: one warning: $(cat big.err)" \
    [ "$(grep -c 'big.txt: File too large: the trace is incomplete' big.err)" -eq 1 ]
e2e_check "file size limit: the trace within it ($(wc -c <big.txt) bytes)" [ "$(wc -c <big.txt)" -le 2048 ]
e2e_sim_stop

# kq57-sim's trace into a FIFO whose reader stalls: the pager keeps answering, and the
# simulator counts the lines dropped at its end.
stalled_reader sim-stalled
e2e_sim_start --link COM1 --trace sim-stalled
prog write default.txt 2>sim-stalled.err
status=$?
e2e_check "simulator's stalled trace: exit status $status: $(cat sim-stalled.err)" [ "$status" -eq 0 ]
e2e_sim_stop
kill "$STALLED_PID"
wait "$STALLED_PID" 2>/dev/null
e2e_check "simulator's stalled trace: the lines dropped counted: $(cat "$E2E_SIM_LOG.err")" \
    grep -qE '^kq57-sim: sim-stalled: the trace is incomplete: [0-9]+ lines dropped, as its reader did not keep up$' "$E2E_SIM_LOG.err"
e2e_sim_start --link COM1 --save mem.txt --trace sim.txt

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
