#!/bin/bash
# The terminal modes kq57 sets for its keys, as the bytes it writes show them: xterm's "meta
# sends escape" is saved and set at the start (Alt+letter then arrives as Esc and the letter,
# not as an 8-bit character typed into a field) and restored on every way out: Esc, the fatal
# report, a signal that ends it, a crash, and around a stop; mouse reporting is switched off
# at the start. Argument: the build directory.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
e2e_state_init
cd "$E2E_WORK" || exit 1

# kq57 under script(1), which keeps every byte kq57 writes to its terminal in $RECORD; KQ57
# is its pid.
start_recorded() {
    e2e_start script -qfec "exec $(printf %q "$E2E_BUILD/kq57")" "$E2E_ROOT/$1.bytes"
    RECORD=$E2E_ROOT/$1.bytes
    e2e_wait_for "Esc: quit"
    e2e_wait_until "kq57 under script" eval 'KQ57=$(cat /proc/$E2E_PID/task/$E2E_PID/children) && [ -n "$KQ57" ]'
    KQ57=${KQ57% }
}
# The mode changes in the order written: s (save), h (set), r (restore).
meta_changes() { grep -aoE $'\e\\[\\?1036[shr]' "$RECORD" | tr -d '\n' | sed $'s/\e\\[?1036//g'; }
meta_changes_are() {
    [ "$(meta_changes)" = "$1" ] || {
        echo "  meta sends escape: '$(meta_changes)', expected '$1'"
        return 1
    }
}

# Esc, and the mouse modes of every kind switched off at the start.
start_recorded esc
e2e_check "start: meta sends escape saved and set" meta_changes_are sh
for mode in 1000 1002 1003 1005 1006 1015; do
    e2e_check "start: mouse mode $mode off" grep -qaF $'\e'"[?${mode}l" "$RECORD"
done
e2e_send Escape
e2e_wait_exit
e2e_check "Esc: restored at the end" meta_changes_are shr

# Signals that end it, and a crash.
for signal in TERM HUP SEGV; do
    start_recorded "$signal"
    kill -"$signal" "$KQ57"
    e2e_wait_exit
    e2e_check "SIG$signal: restored" meta_changes_are shr
done

# A stop gives the mode back while stopped and takes it again on continue (Ctrl-Z and fg in
# a shell with job control, as a user does; the output from the start of the form on).
e2e_start_job kq57
e2e_wait_for "Esc: quit"
e2e_record_output
RECORD=$E2E_RUN/output
e2e_send C-z
e2e_wait_until "the program to stop" eval '[ "$(e2e_proc_state)" = T ]'
e2e_wait_until "the mode restored while stopped" meta_changes_are r
e2e_type "fg"
e2e_send Enter
e2e_wait_until "the mode saved and set again" meta_changes_are rsh
e2e_send Escape
e2e_wait_exit
e2e_check "stop and continue: restored at the end" meta_changes_are rshr

# The fatal report: F1 cannot save the settings.
start_recorded fatal
rm kq57.ovl && mkdir kq57.ovl
e2e_send F1
e2e_wait_exit
e2e_check "fatal report: exit status $E2E_STATUS" [ "$E2E_STATUS" -eq 1 ]
e2e_check "fatal report: restored" meta_changes_are shr
rmdir kq57.ovl
e2e_state_init
e2e_finish
