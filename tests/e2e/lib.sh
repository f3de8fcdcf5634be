# End-to-end harness: the real binaries in a real terminal (a private tmux server).
#
#   source "$(dirname "$0")/lib.sh"
#   e2e_setup "$1"                  # build directory; makes a temporary working directory
#   e2e_state_init                  # kq57.ovl with the built-in defaults
#   e2e_start kq57                  # or: e2e_start NO_COLOR=1 TERM=vt100 kq57
#   e2e_wait_for "Esc: quit"
#   e2e_send Down Tab; e2e_type "1234"
#   e2e_row 7; e2e_cell 60 7 12; e2e_screen; e2e_screen_escapes
#   e2e_wait_exit; [ "$E2E_STATUS" -eq 0 ]
#
# Every test has its own tmux server (own socket), an 80 x 25 window without status bar, and a
# pinned environment: LANG=LC_ALL=C.UTF-8, TZ=UTC, TERM=tmux-256color, no ESCDELAY. Waits poll
# the screen against a deadline. The server and the directory go away when the test exits.
# Programs run under a small wrapper that records their pid, exit status and the terminal
# modes before and after, then keeps the pane open so the final screen stays visible.

set -u
export LANG=C.UTF-8 LC_ALL=C.UTF-8 TZ=UTC # the harness cuts screen rows by characters

E2E_TIMEOUT=${E2E_TIMEOUT:-15} # seconds for one wait; sanitizer builds are slow to start
E2E_FAILURES=0

e2e_setup() {
    local build=${1:?usage: $0 BUILD_DIR}
    E2E_BUILD=$(cd "$build" && pwd) || exit 1
    command -v tmux >/dev/null || {
        echo "FAIL: tmux is not installed"
        exit 1
    }
    E2E_ROOT=$(mktemp -d /tmp/kq57-e2e-XXXXXX)
    E2E_WORK=$E2E_ROOT/work
    mkdir -p "$E2E_WORK"
    E2E_SOCKET=kq57-e2e-$$-${RANDOM}
    E2E_SESSION=
    E2E_RUNS=0
    trap e2e_cleanup EXIT
    cat >"$E2E_ROOT/tmux.conf" <<'EOF'
set -g status off
set -g default-terminal tmux-256color
set -g default-size 80x25
set -g remain-on-exit on
set -g history-limit 0
set -g exit-empty off
EOF
    # The wrapper: $1 is the run directory, the rest the command.
    cat >"$E2E_ROOT/wrap.sh" <<'EOF'
run=$1
shift
trap : INT QUIT # survive a typed Ctrl-C; a handler (unlike an ignore) is not inherited
stty -g >"$run/stty.before" 2>/dev/null
sh -c 'echo $$ >"$0/pid.tmp" && mv "$0/pid.tmp" "$0/pid" && exec "$@"' "$run" "$@"
echo $? >"$run/status.tmp"
stty -g >"$run/stty.after" 2>/dev/null
mv "$run/status.tmp" "$run/status"
exec sleep 100000
EOF
}

e2e_cleanup() {
    [ -n "${E2E_SOCKET:-}" ] && tmux -L "$E2E_SOCKET" kill-server 2>/dev/null
    [ -n "${E2E_ROOT:-}" ] && rm -rf "$E2E_ROOT"
}

e2e_tmux() { tmux -L "$E2E_SOCKET" -f "$E2E_ROOT/tmux.conf" "$@"; }

e2e_fail() {
    echo "FAIL: $* (line ${BASH_LINENO[-2]:-?} of $(basename "$0"))"
    if [ -n "${E2E_SESSION:-}" ]; then
        echo "--- screen:"
        e2e_screen 2>/dev/null | sed 's/^/|/'
        echo "--- cursor $(e2e_pane '#{cursor_x},#{cursor_y} visible=#{cursor_flag}' 2>/dev/null)"
        local tty
        tty=$(e2e_pane '#{pane_tty}' 2>/dev/null)
        if [ -n "$tty" ]; then
            echo "--- processes on the terminal:"
            ps -t "$tty" -o pid,ppid,pgid,tpgid,stat,wchan:16,args 2>&1
        fi
    fi
    exit 1
}

# A check that lets the test go on; the test fails at the end (e2e_finish).
e2e_check() {
    local what=$1
    shift
    if ! "$@"; then
        echo "FAIL: $what"
        E2E_FAILURES=$((E2E_FAILURES + 1))
    fi
}

# A failure that lets the test go on, with its reason; the test fails at the end (e2e_finish).
e2e_note_failure() {
    echo "FAIL: $*"
    E2E_FAILURES=$((E2E_FAILURES + 1))
}

# e2e_expect_refusals PROGRAM SECOND_LINE <TABLE: each line "ARGS|MESSAGE" runs PROGRAM with
# ARGS (split at blanks) in the working directory and expects the usage status 2, nothing on
# standard output, and exactly MESSAGE and SECOND_LINE on standard error.
e2e_expect_refusals() {
    local program=$1 second=$2 args message status
    while IFS='|' read -r args message; do
        # shellcheck disable=SC2086
        "$program" $args >refusal.out 2>refusal.err </dev/null
        status=$?
        [ "$status" -eq 2 ] || e2e_note_failure "'$args': exit status $status, expected 2"
        [ ! -s refusal.out ] || e2e_note_failure "'$args': printed '$(cat refusal.out)'"
        [ "$(cat refusal.err)" = "$(printf '%s\n%s' "$message" "$second")" ] ||
            e2e_note_failure "'$args': standard error '$(cat refusal.err)', expected '$message' and '$second'"
    done
    rm -f refusal.out refusal.err
}

e2e_finish() {
    if [ "$E2E_FAILURES" -ne 0 ]; then
        echo "$E2E_FAILURES check(s) failed"
        exit 1
    fi
    echo "PASS"
    exit 0
}

# e2e_state_init [BAUD]: kq57.ovl with the built-in defaults; with BAUD, at that speed (for a
# test about something other than the line's time at the default 1200 bit/s: it runs sooner).
e2e_state_init() {
    (cd "$E2E_WORK" && "$E2E_BUILD/kq57-state" init >/dev/null) || e2e_fail "kq57-state init failed"
    [ $# -eq 0 ] || e2e_state_settings 1 0 2 8 "$1"
}

# e2e_state_settings PORT PARITY STOPBITS DATABITS BAUD: these serial settings in kq57.ovl, with
# their sum (five 16-bit little-endian values and the sum, from byte 130 on).
e2e_state_settings() {
    python3 - "$E2E_WORK/kq57.ovl" "$@" <<'PY' || e2e_fail "cannot set the settings of kq57.ovl"
import struct, sys
values = [int(v) for v in sys.argv[2:]]
section = struct.pack("<5h", *values) + struct.pack("<H", sum(v & 0xFFFF for v in values) & 0xFFFF)
with open(sys.argv[1], "r+b") as f:
    f.seek(130)
    f.write(section)
PY
}

# e2e_start [VAR=VALUE ...] PROGRAM [ARGS]: a program of the build directory (or any command)
# in a fresh 80 x 25 session, in the working directory. Sets E2E_PID.
e2e_start() { e2e_launch direct "$@"; }

# e2e_start_job: the same, typed into an interactive shell with job control, so that Ctrl-Z
# suspends the program and "fg" brings it back, as for a user.
e2e_start_job() { e2e_launch job "$@"; }

e2e_launch() {
    local how=$1
    shift
    local envs=()
    while [ $# -gt 0 ] && [[ $1 == [A-Za-z_]*=* ]]; do
        envs+=("$1")
        shift
    done
    e2e_command_for "$1"
    shift
    [ -n "$E2E_SESSION" ] && e2e_tmux kill-session -t "$E2E_SESSION" 2>/dev/null
    E2E_RUNS=$((E2E_RUNS + 1))
    E2E_SESSION=run$E2E_RUNS
    E2E_RUN=$E2E_ROOT/$E2E_SESSION
    mkdir -p "$E2E_RUN"
    local command
    command=$(printf '%q ' sh "$E2E_ROOT/wrap.sh" "$E2E_RUN" env "${envs[@]}" "${E2E_COMMAND[@]}" "$@")
    local first=$command
    [ "$how" = job ] && first="env PS1='e2e\$ ' bash --norc --noprofile -i"
    env -i PATH="$PATH" HOME="$E2E_ROOT" LANG=C.UTF-8 LC_ALL=C.UTF-8 TZ=UTC \
        tmux -L "$E2E_SOCKET" -f "$E2E_ROOT/tmux.conf" new-session -d -x 80 -y 25 \
        -s "$E2E_SESSION" -c "$E2E_WORK" "$first" || e2e_fail "tmux did not start"
    if [ "$how" = job ]; then
        e2e_wait_for 'e2e$'
        e2e_type "clear; $command"
        e2e_send Enter
    fi
    e2e_wait_until "the program to start" test -s "$E2E_RUN/pid"
    E2E_PID=$(cat "$E2E_RUN/pid")
}

# e2e_command_for PROGRAM: E2E_COMMAND, the words that run PROGRAM: the build directory's
# program of that name, or else the command itself.
e2e_command_for() {
    E2E_COMMAND=("$1")
    [ -x "$E2E_BUILD/$1" ] && E2E_COMMAND=("$E2E_BUILD/$1")
    return 0
}

# e2e_wait_until DESCRIPTION COMMAND...: polls COMMAND until it succeeds or the deadline passes.
e2e_wait_until() {
    local what=$1
    shift
    local deadline=$((SECONDS + E2E_TIMEOUT))
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || e2e_fail "timed out waiting for $what"
        sleep 0.02
    done
}

e2e_send() { e2e_tmux send-keys -t "$E2E_SESSION" "$@"; }
e2e_type() { e2e_tmux send-keys -t "$E2E_SESSION" -l -- "$1"; }

e2e_screen() { e2e_tmux capture-pane -p -t "$E2E_SESSION"; }
e2e_screen_escapes() { e2e_tmux capture-pane -p -e -t "$E2E_SESSION"; }
e2e_pane() { e2e_tmux display-message -p -t "$E2E_SESSION" "$1"; }

# e2e_row ROW: one screen row (1-based), padded with blanks to 80 columns.
e2e_row() {
    local line
    line=$(e2e_screen | sed -n "${1}p")
    while [ "${#line}" -lt 80 ]; do line+=" "; done
    printf '%s\n' "$line"
}
# e2e_cell COLUMN ROW [LENGTH]: text at a 1-based screen position (characters, not bytes).
e2e_cell() {
    local row
    row=$(e2e_row "$2")
    printf '%s\n' "${row:$(($1 - 1)):${3:-1}}"
}

# e2e_cell_is COL ROW TEXT: the screen shows TEXT from (COL, ROW) on.
e2e_cell_is() { [ "$(e2e_cell "$1" "$2" "${#3}")" = "$3" ]; }
# e2e_cursor_at X,Y: the terminal's cursor is there (0-based, as tmux counts).
e2e_cursor_at() { [ "$(e2e_pane '#{cursor_x},#{cursor_y}')" = "$1" ]; }
e2e_screen_has() { e2e_screen | grep -qF -- "$1"; }
e2e_wait_for() { e2e_wait_until "\"$1\" on the screen" e2e_screen_has "$1"; }
e2e_screen_lacks() { ! e2e_screen_has "$1"; }
# The form is complete once the clock is in its frame (the editor draws it when it starts).
e2e_wait_form() {
    e2e_wait_for "Esc: quit"
    e2e_wait_until "the clock" eval '[ "$(e2e_cell 61 7)" = "[" ]'
}
e2e_wait_gone() { e2e_wait_until "\"$1\" to leave the screen" e2e_screen_lacks "$1"; }

# The screen is blank (apart from trailing spaces).
e2e_screen_blank() { [ -z "$(e2e_screen | tr -d ' \n')" ]; }

# e2e_wait_exit: waits for the program to end; E2E_STATUS is its exit status (128 + n after
# signal n).
e2e_wait_exit() {
    e2e_wait_until "the program to exit" test -s "$E2E_RUN/status"
    E2E_STATUS=$(cat "$E2E_RUN/status")
}

e2e_alive() { kill -0 "$E2E_PID" 2>/dev/null && [ ! -s "$E2E_RUN/status" ]; }

# The process state letter from /proc (R, S, T for stopped ...).
e2e_proc_state() { awk '{ sub(/^.*\) /, ""); print substr($0, 1, 1) }' "/proc/$E2E_PID/stat"; }

# After the program ended: the terminal is as the user had it. Main screen, cursor visible
# and home, keypad in normal mode, the same tty modes as before the start.
e2e_terminal_restored() {
    local ok=0
    [ "$(e2e_pane '#{alternate_on}')" = 0 ] || {
        echo "  still on the alternate screen"
        ok=1
    }
    [ "$(e2e_pane '#{cursor_flag}')" = 1 ] || {
        echo "  cursor hidden"
        ok=1
    }
    [ "$(e2e_pane '#{keypad_cursor_flag}#{keypad_flag}')" = 00 ] || {
        echo "  keypad left in application mode"
        ok=1
    }
    if ! cmp -s "$E2E_RUN/stty.before" "$E2E_RUN/stty.after"; then
        echo "  terminal modes differ: $(cat "$E2E_RUN/stty.before") -> $(cat "$E2E_RUN/stty.after")"
        ok=1
    fi
    return $ok
}

e2e_resize() { e2e_tmux resize-window -t "$E2E_SESSION" -x "$1" -y "$2"; }

# CPU time of the program so far, in nanoseconds.
e2e_cpu_nanos() {
    if [ -r "/proc/$E2E_PID/schedstat" ]; then
        awk '{ print $1 }' "/proc/$E2E_PID/schedstat"
    else
        awk -v hz="$(getconf CLK_TCK)" '{ sub(/^.*\) /, ""); split($0, f, " ");
            printf "%d\n", (f[12] + f[13]) * 1000000000 / hz }' "/proc/$E2E_PID/stat"
    fi
}

# Everything the program writes to the terminal from now on goes to $E2E_RUN/output too.
e2e_record_output() {
    : >"$E2E_RUN/output"
    e2e_tmux pipe-pane -t "$E2E_SESSION" "cat >>$(printf '%q' "$E2E_RUN/output")"
}
e2e_output_bytes() { stat -c %s "$E2E_RUN/output"; }

# --- kq57-sim beside the program, and the status line.
# e2e_sim_start [ARGS]: the simulator in the working directory (pass --link COM1 for the
# link); waits for its device path (E2E_SIM_DEV) and its link. E2E_SIM_PID, and E2E_SIM_LOG:
# its standard output and error are $E2E_SIM_LOG.out and .err. Every simulator started this
# way is ended when the test exits, also after a failure.
E2E_SIM_PIDS=()
e2e_sim_start() {
    local out=$E2E_ROOT/sim${#E2E_SIM_PIDS[@]} link= i next
    for ((i = 1; i < $#; i++)); do
        next=$((i + 1))
        [ "${!i}" = --link ] && link=${!next}
    done
    (cd "$E2E_WORK" && exec "$E2E_BUILD/kq57-sim" "$@") >"$out.out" 2>"$out.err" &
    E2E_SIM_PID=$!
    E2E_SIM_LOG=$out
    E2E_SIM_PIDS+=("$E2E_SIM_PID")
    trap 'e2e_sim_end_all; e2e_cleanup' EXIT
    e2e_wait_until "the simulator's device" test -s "$out.out"
    E2E_SIM_DEV=$(head -n 1 "$out.out")
    [ -z "$link" ] || e2e_wait_until "the simulator's $link link" e2e_links_to "$link" "$E2E_SIM_DEV"
}
e2e_links_to() { [ "$(readlink "$E2E_WORK/$1")" = "$2" ]; }
# e2e_sim_stop [SIGNAL]: ends the last simulator started (TERM unless told); returns its exit
# status.
e2e_sim_stop() {
    kill "-${1:-TERM}" "$E2E_SIM_PID" 2>/dev/null
    wait "$E2E_SIM_PID" 2>/dev/null
}
e2e_sim_end_all() {
    local p
    for p in "${E2E_SIM_PIDS[@]}"; do kill -CONT "$p" 2>/dev/null && kill -TERM "$p" 2>/dev/null; done
    for p in "${E2E_SIM_PIDS[@]}"; do wait "$p" 2>/dev/null; done
}

# The status line (row 22) holds TEXT; rows are padded, so leading and trailing blanks count.
e2e_status_has() { e2e_row 22 | grep -qF -- "$1"; }
e2e_wait_status() { e2e_wait_until "status \"$1\"" e2e_status_has "$1"; }
e2e_status_blank() { [ -z "$(e2e_row 22 | tr -d ' ')" ]; }

# Milliseconds of wall time, for measuring how long a command takes.
e2e_millis() { echo $((${EPOCHREALTIME/./} / 1000)); }

# e2e_watch_status LOG TEXT: follows the status line until TEXT has been shown and the line
# is blank again; appends every text seen (blanks trimmed) with its time in ms from the call
# to LOG. E2E_WATCH_MS: the time until the line was blank again.
e2e_watch_status() {
    local log=$1 final=$2 start now row last= seen=0
    start=$(e2e_millis)
    local deadline=$((SECONDS + E2E_TIMEOUT))
    while :; do
        row=$(e2e_row 22)
        now=$(e2e_millis)
        [[ "$row" == *"$final"* ]] && seen=1
        row=$(sed 's/^ *//; s/ *$//' <<<"$row")
        if [ "$row" != "$last" ]; then
            echo "$((now - start)) $row" >>"$log"
            last=$row
        fi
        if [ "$seen" = 1 ] && [ -z "$row" ]; then
            E2E_WATCH_MS=$((now - start))
            return 0
        fi
        [ "$SECONDS" -lt "$deadline" ] || e2e_fail "timed out waiting for \"$final\" and a blank status line"
        sleep 0.02
    done
}

# For e2e_check: e2e_check "no X" e2e_not grep -q X file.
e2e_not() { ! "$@"; }

# The same tests with another platform's programs: KQ57_E2E_PLATFORM names a library that
# redefines what it must (tests/win/e2e/platform_wine.sh: kq57 under Wine).
if [ -n "${KQ57_E2E_PLATFORM:-}" ]; then
    source "$KQ57_E2E_PLATFORM" || exit 1
fi
