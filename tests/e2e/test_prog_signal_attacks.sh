#!/bin/bash
# kq57-prog writes that used to die of a signal the system sends on its own, half-writing the
# pager and leaving the port changed: a trace beyond the file size limit (SIGXFSZ), standard
# error or output into a pipe whose reader has gone (SIGPIPE), timeout's SIGALRM. Each write
# now runs to its end and is verified, the end byte sent, the port's settings as before; the
# failed writes to the trace are a warning, and output that is lost is said and not a
# success. Argument: the build directory.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/pager_trace.sh"
e2e_setup "$1"
e2e_state_init 4800 # but for the timer's case, which needs the time of the usual speed
cd "$E2E_WORK" || exit 1
PROG=$E2E_BUILD/kq57-prog
"$E2E_BUILD/kq57-state" export default.txt
sed 's/^Welcome Line = .*/Welcome Line = "bbbbbbbbbbbbbb"/' default.txt >b.txt
sed 's/^Welcome Line = .*/Welcome Line = "cccccccccccccc"/' default.txt >c.txt
e2e_sim_start --link COM1 --line wire --save mem.txt --trace sim.txt

# written WHAT START TITLE: the session from trace line START wrote the whole profile with
# TITLE, and the port's settings are those before it ($before).
written() {
    pager_complete_write "$2" "$1"
    e2e_check "$1: the title in the pager" pager_holds_text "$3"
    e2e_check "$1: the welcome line in the pager" pager_holds_text bbbbbbbbbbbbbb
    e2e_check "$1: the port's settings restored" [ "$(port_modes)" = "$before" ]
}
has_line() { grep -qxF -- "$2" "$1"; }

# A trace that reaches the file size limit: a warning once, the write goes on.
before=$(fresh_port)
start=$(pager_mark)
(
    ulimit -f 2
    exec "$PROG" write b.txt --set 'Title Line=FILE SIZE' --trace t.log 2>xfsz.err
)
status=$?
e2e_check "ulimit -f 2: exit status $status, expected 0: $(cat xfsz.err)" [ "$status" -eq 0 ]
e2e_check "ulimit -f 2: the trace said incomplete once: $(cat xfsz.err)" [ "$(grep -c "incomplete" xfsz.err)" -eq 1 ]
e2e_check "ulimit -f 2: why" has_line xfsz.err \
    "kq57-prog: t.log: File too large: the trace is incomplete (the pager's outcome is not affected)"
e2e_check "ulimit -f 2: the trace at most 2 KiB: $(stat -c %s t.log)" [ "$(stat -c %s t.log)" -le 2048 ]
e2e_check "ulimit -f 2: wrote and verified" has_line xfsz.err "kq57-prog: wrote and verified the pager"
written "ulimit -f 2" "$start" "FILE SIZE     "

# Standard error into a pipe that its reader closes after two lines.
before=$(fresh_port)
start=$(pager_mark)
"$PROG" write b.txt --set 'Title Line=ERROR PIPE' --backup bk.txt 2>&1 >/dev/null | head -n 2 >head.out
status=${PIPESTATUS[0]}
e2e_check "stderr into head -n 2: exit status $status, expected 0" [ "$status" -eq 0 ]
e2e_check "stderr into head -n 2: its two lines: $(cat head.out)" [ "$(sed -n 2p head.out)" = "kq57-prog: Checking Password ..." ]
e2e_check "stderr into head -n 2: the backup is a profile" eval '[ "$(head -n 1 bk.txt)" = "kq57-profile 1" ]'
e2e_check "stderr into head -n 2: the backup holds the last title" grep -qxF 'Title Line = "FILE SIZE     "' bk.txt
written "stderr into head -n 2" "$start" "ERROR PIPE    "

# The trace on standard output, into a reader that leaves after 300 bytes.
before=$(fresh_port)
start=$(pager_mark)
"$PROG" write b.txt --set 'Title Line=TRACE PIPE' --trace /dev/stdout 2>trace.err | head -c 300 >head.out
status=${PIPESTATUS[0]}
e2e_check "--trace /dev/stdout into head -c 300: exit status $status, expected 0: $(cat trace.err)" [ "$status" -eq 0 ]
e2e_check "--trace /dev/stdout into head -c 300: the trace said incomplete: $(cat trace.err)" \
    grep -q "/dev/stdout: Broken pipe: the trace is incomplete" trace.err
written "--trace /dev/stdout into head -c 300" "$start" "TRACE PIPE    "

# A profile to standard output that nobody reads: the session ends as usual, the loss is
# said, exit status 74. The differences of a verify, check's findings: said, the status stays
# the command's.
before=$(fresh_port)
start=$(pager_mark)
"$PROG" read -o - 2>read.err | true
status=${PIPESTATUS[0]}
e2e_check "read -o - into a closed pipe: exit status $status, expected 74: $(cat read.err)" [ "$status" -eq 74 ]
e2e_check "read -o - into a closed pipe: said" has_line read.err \
    "kq57-prog: (standard output): cannot be written: Broken pipe; the program that reads it ended before it was written"
e2e_check "read -o - into a closed pipe: the end byte last" [ "$(pager_last_event "$start")" = "end of session" ]
e2e_check "read -o - into a closed pipe: the port's settings restored" [ "$(port_modes)" = "$before" ]
start=$(pager_mark)
"$PROG" verify c.txt 2>verify.err | true
status=${PIPESTATUS[0]}
e2e_check "verify into a closed pipe: exit status $status, expected 4: $(cat verify.err)" [ "$status" -eq 4 ]
e2e_check "verify into a closed pipe: said" has_line verify.err \
    "kq57-prog: (standard output): cannot be written: Broken pipe; the output is incomplete"
e2e_check "verify into a closed pipe: the port's settings restored" [ "$(port_modes)" = "$before" ]
# check's status is its verdict, whose codes have none for a file; the loss is said.
"$PROG" check 2>check.err | true
status=${PIPESTATUS[0]}
e2e_check "check into a closed pipe: exit status $status, expected 0 (the pager answered): $(cat check.err)" [ "$status" -eq 0 ]
e2e_check "check into a closed pipe: said" has_line check.err \
    "kq57-prog: (standard output): cannot be written: Broken pipe; the output is incomplete"
e2e_check "check into a closed pipe: the port's settings restored" [ "$(port_modes)" = "$before" ]

# timeout's SIGALRM 1.5 s in, during the session at the usual 1200 bit/s: held to its end,
# then the signal's status (plain timeout reports its own 124 for any command it timed out).
e2e_state_settings 1 0 2 8 1200
before=$(fresh_port)
start=$(pager_mark)
timeout --preserve-status -s ALRM 1.5 "$PROG" write b.txt --set 'Title Line=ALARM' 2>alrm.err
status=$?
e2e_check "timeout -s ALRM 1.5: exit status $status, expected 142: $(cat alrm.err)" [ "$status" -eq 142 ]
e2e_check "timeout -s ALRM 1.5: said so" has_line alrm.err \
    "kq57-prog: SIGALRM came during the write, which was completed before stopping"
written "timeout -s ALRM 1.5" "$start" "ALARM         "
e2e_finish
