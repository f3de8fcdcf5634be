#!/bin/bash
# Every signal that ends or stops a program, one row each, against kq57 (F3 in tmux) and
# kq57-prog write, over kq57-sim on a pseudo-terminal. The signal comes at about 40 % of the
# write; the write is completed and verified and the end byte sent; the port's settings are
# as before; kq57's terminal is restored. The exit status is the signal's (128 + N); SIGPIPE
# and SIGXFSZ are ignored and the command ends with its own; SIGTSTP stops the program after
# the write (kq57-prog: with the port given back) and SIGCONT lets it go on. A signal ignored
# at the start (a background job's SIGINT, trap '' in the shell that starts it) stays
# ignored: nothing is said about it and the command ends with its own status. Argument: the build directory.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/pager_trace.sh"
signals_source=$(cd "$(dirname "$0")/../../platform/real" && pwd)/signals.cpp
e2e_setup "$1"
e2e_state_init 4800 # a signal's course does not depend on the line's speed
cd "$E2E_WORK" || exit 1
"$E2E_BUILD/kq57-state" export default.txt
e2e_sim_start --link COM1 --line wire --save mem.txt --trace sim.txt

# NAME COURSE: ends, stops or ignored.
rows="HUP ends
INT ends
QUIT ends
TERM ends
TSTP stops
ALRM ends
PIPE ignored
XFSZ ignored
VTALRM ends
PROF ends
USR1 ends
USR2 ends
PWR ends
STKFLT ends"

# The rows are those of the programs' own table, course for course.
table=$(grep -oE '\{SIG[A-Z0-9]+, kSignal(Ends|Stops|Ignored)\}' "$signals_source" |
    sed -E 's/\{SIG([A-Z0-9]+), kSignal(.*)\}/\1 \2/' | tr '[:upper:]' '[:lower:]')
e2e_check "the rows are the table's:
$table" [ "$(tr '[:upper:]' '[:lower:]' <<<"$rows")" = "$table" ]

# e2e_start for a row: a job of an interactive shell for SIGTSTP (a stop in an orphaned
# process group would be dropped). HOW "trap": with the signal NAME ignored by the shell
# that starts the program; "background": as a background job of a shell without job
# control, which ignores SIGINT and SIGQUIT for it (E2E_PID is then the program's).
start_for() {
    local course=$1 how=$2 name=$3
    shift 3
    e2e_command_for "$1"
    shift
    if [ "$course" = stops ]; then
        e2e_start_job "${E2E_COMMAND[@]}" "$@"
    elif [ "$how" = trap ]; then
        e2e_start sh -c "trap '' $name; exec \"\$@\"" sh "${E2E_COMMAND[@]}" "$@"
    elif [ "$how" = background ]; then
        rm -f bg.pid
        e2e_start sh -c '"$@" & echo $! >bg.pid.tmp && mv bg.pid.tmp bg.pid; wait $!' sh \
            "${E2E_COMMAND[@]}" "$@"
        e2e_wait_until "the background job" test -s bg.pid
        E2E_PID=$(cat bg.pid)
    else
        e2e_start "${E2E_COMMAND[@]}" "$@"
    fi
}

# Sends the signal once the write has reached 14 of its 34 words; notes that it came before
# the write's end.
signal_at_40() {
    local start=$1 name=$2 what=$3
    e2e_wait_until "$what: the write at 40 %" pager_count_at_least "$start" 14 "write word"
    kill -"$name" "$E2E_PID"
    local written
    written=$(pager_count_since "$start" "write word")
    e2e_check "$what: sent during the write ($written of 34 words written)" [ "$written" -lt 34 ]
}

stopped() { [ "$(e2e_proc_state)" = T ]; }

# prog_row NAME COURSE [HOW]: kq57-prog write; HOW (see start_for) starts it with NAME
# ignored.
prog_row() {
    local name=$1 course=$2 how=${3:-}
    local what="kq57-prog, SIG$name${how:+ ignored at the start ($how)}"
    local title before start word status=0
    title=$(printf 'PROG %-9s' "$name")
    before=$(fresh_port)
    start=$(pager_mark)
    start_for "$course" "$how" "$name" kq57-prog write default.txt --set "Title Line=\"$title\""
    signal_at_40 "$start" "$name" "$what"
    local said="kq57-prog: SIG$name: stopping after the write: word "
    local after="kq57-prog: SIG$name came during the write, which was completed before stopping"
    if [ "$course" = ignored ] || [ -n "$how" ]; then
        e2e_wait_exit
    else
        e2e_wait_for "$said"
        word=$(e2e_screen | grep -F "$said" | sed -E 's/.*word ([0-9]+) of 34$/\1/')
        e2e_check "$what: said at word '$word' of 34, from 14 on" eval '[ "$word" -ge 14 ] 2>/dev/null'
        if [ "$course" = stops ]; then
            e2e_wait_until "$what: the stop after the write" stopped
            e2e_check "$what: stopped after the end byte: $(pager_last_event "$start")" \
                [ "$(pager_last_event "$start")" = "end of session" ]
            e2e_check "$what: the port's settings restored while stopped" [ "$(port_modes)" = "$before" ]
            kill -CONT "$E2E_PID"
        else
            status=$((128 + $(kill -l "$name")))
        fi
        e2e_wait_exit
        e2e_check "$what: said so at the end" e2e_screen_has "$after"
    fi
    e2e_check "$what: exit status $E2E_STATUS, expected $status" [ "$E2E_STATUS" -eq "$status" ]
    if [ "$course" = ignored ] || [ -n "$how" ]; then
        e2e_check "$what: nothing said about it" eval '! e2e_screen | grep -q "SIG$name"'
    fi
    e2e_check "$what: wrote and verified" e2e_screen_has "kq57-prog: wrote and verified the pager"
    pager_complete_write "$start" "$what"
    e2e_check "$what: the title in the pager" pager_holds_text "$title"
    e2e_check "$what: the port's settings restored" [ "$(port_modes)" = "$before" ]
}

# form_row NAME COURSE [HOW]: F3 in kq57.
form_row() {
    local name=$1 course=$2 how=${3:-}
    local what="kq57, SIG$name${how:+ ignored at the start ($how)}"
    local title before start word status=0
    title=$(printf 'FORM %-9s' "$name")
    before=$(fresh_port)
    start_for "$course" "$how" "$name" kq57
    e2e_wait_form
    e2e_type "$title"
    e2e_wait_until "$what: the title typed" eval '[ "$(e2e_cell 25 8 14)" = "$title" ]'
    start=$(pager_mark)
    e2e_send F3
    signal_at_40 "$start" "$name" "$what"
    if [ "$course" = stops ]; then
        e2e_wait_until "$what: the stop after the write" stopped
        e2e_check "$what: stopped after the end byte: $(pager_last_event "$start")" \
            [ "$(pager_last_event "$start")" = "end of session" ]
        e2e_check "$what: the terminal given back while stopped" [ "$(e2e_pane '#{alternate_on}')" = 0 ]
        kill -CONT "$E2E_PID"
        e2e_wait_form
    fi
    if [ "$course" = ends ] && [ -z "$how" ]; then
        status=$((128 + $(kill -l "$name")))
    else
        e2e_wait_until "$what: the outcome on row 23" eval 'e2e_row 23 | grep -q "Last write: OK at"'
        e2e_check "$what: still running after the write" e2e_alive
        e2e_send Escape
    fi
    e2e_wait_exit
    e2e_check "$what: exit status $E2E_STATUS, expected $status" [ "$E2E_STATUS" -eq "$status" ]
    e2e_check "$what: terminal restored" e2e_terminal_restored
    pager_complete_write "$start" "$what"
    e2e_check "$what: the title in the pager" pager_holds_text "$title"
    e2e_check "$what: the port's settings restored" [ "$(port_modes)" = "$before" ]
}

while read -r name course; do
    prog_row "$name" "$course"
    form_row "$name" "$course"
done <<<"$rows"
# A background job's SIGINT, and SIGTERM ignored, which kq57 once caught anyway.
prog_row INT ends background
prog_row TERM ends trap
form_row TERM ends trap
e2e_finish
