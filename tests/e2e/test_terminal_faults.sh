#!/bin/bash
# kq57 when the terminal misbehaves: SIGTERM, SIGHUP, SIGINT and Ctrl-C end it with the
# terminal restored; Ctrl-Z (and SIGTSTP from outside) restore the terminal while stopped and
# the screen comes back exactly on continue; a window below 80 x 25 shows a notice and the form
# comes back exactly; monochrome terminals still show a readable form; no terminal or an
# unknown terminal type is refused with a message. Argument: the build directory.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
e2e_state_init

started() {
    e2e_wait_for "Esc: quit"
    e2e_wait_until "the clock" eval '[ "$(e2e_cell 61 7)" = "[" ]'
}
# The 80 x 25 screen without the clock, which changes every second.
form() {
    local lines
    mapfile -t lines < <(e2e_screen)
    lines[6]="${lines[6]:0:59}${lines[6]:71}"
    printf '%s\n' "${lines[@]:0:25}"
}
same_form() {
    local now
    now=$(form)
    [ "$now" = "$1" ] || {
        diff <(echo "$1") <(echo "$now") | sed 's/^/  /'
        return 1
    }
}

# No colour code anywhere on the screen (the terminal's default colours 39 and 49 aside).
no_colour_codes() { ! e2e_screen_escapes | grep -qE $'\e\\[[0-9;]*(3[0-7]|4[0-7]|9[0-7])m'; }

# Signals that end the program, sent from outside or typed.
for how in TERM:143 HUP:129 INT:130 C-c:130; do
    signal=${how%%:*}
    status=${how#*:}
    e2e_start kq57
    started
    if [ "$signal" = C-c ]; then e2e_send C-c; else kill -"$signal" "$E2E_PID"; fi
    e2e_wait_exit
    e2e_check "$signal: exit status $E2E_STATUS, expected $status" [ "$E2E_STATUS" -eq "$status" ]
    e2e_check "$signal: terminal restored" e2e_terminal_restored
done

# Ctrl-Z in a shell with job control, then fg.
e2e_start_job kq57
started
e2e_send Down
e2e_wait_until "the cursor on field 1" eval '[ "$(e2e_pane "#{cursor_x},#{cursor_y}")" = 24,8 ]'
before=$(form)
e2e_send C-z
# Not "Stopped" on the screen: the shell may print it while the program's wrapper has
# stopped and the program itself is still leaving the alternate screen.
e2e_wait_until "the program to stop" eval '[ "$(e2e_proc_state)" = T ]'
e2e_wait_until "the main screen while stopped" eval '[ "$(e2e_pane "#{alternate_on}")" = 0 ]'
e2e_check "Ctrl-Z: back on the main screen" [ "$(e2e_pane '#{alternate_on}')" = 0 ]
e2e_check "Ctrl-Z: cursor visible" [ "$(e2e_pane '#{cursor_flag}')" = 1 ]
e2e_check "Ctrl-Z: keypad in normal mode" [ "$(e2e_pane '#{keypad_cursor_flag}#{keypad_flag}')" = 00 ]
e2e_type "stty -g >$(printf %q "$E2E_RUN/stty.stopped")"
e2e_send Enter
e2e_wait_until "stty in the shell" test -s "$E2E_RUN/stty.stopped"
e2e_check "Ctrl-Z: the shell has the user's terminal modes" \
    cmp -s "$E2E_RUN/stty.before" "$E2E_RUN/stty.stopped"
e2e_type "fg"
e2e_send Enter
e2e_wait_for "Esc: quit"
e2e_check "fg: the form is back exactly" same_form "$before"
e2e_check "fg: cursor back on field 1" [ "$(e2e_pane '#{cursor_x},#{cursor_y}')" = 24,8 ]
e2e_send Down # the keyboard works again
e2e_wait_until "the cursor on field 2" eval '[ "$(e2e_pane "#{cursor_x},#{cursor_y}")" = 24,9 ]'

# SIGTSTP and SIGCONT from outside.
before=$(form)
kill -TSTP "$E2E_PID"
e2e_wait_until "the program to stop" eval '[ "$(e2e_proc_state)" = T ]'
e2e_wait_until "the main screen while stopped" eval '[ "$(e2e_pane "#{alternate_on}")" = 0 ]'
kill -CONT "$E2E_PID"
e2e_wait_for "Esc: quit"
e2e_check "SIGCONT: the form is back exactly" same_form "$before"
e2e_send Escape
e2e_wait_exit
e2e_check "after the stops: exit status $E2E_STATUS" [ "$E2E_STATUS" -eq 0 ]
e2e_check "after the stops: terminal restored" e2e_terminal_restored

# Too small, then large enough again; larger than needed keeps the form at the top left.
e2e_start kq57
started
before=$(form)
reference=$before
for size in "70 20" "79 25" "80 24"; do
    e2e_resize $size
    e2e_wait_for "enlarge"
    e2e_check "$size: no form while too small" e2e_screen_lacks "Esc: quit"
done
e2e_resize 80 25
e2e_wait_for "Esc: quit"
e2e_check "80 x 25 again: the form is back exactly" same_form "$before"
e2e_resize 100 30
e2e_wait_until "the larger window" eval '[ "$(e2e_pane "#{pane_width}")" = 100 ]'
e2e_wait_for "Esc: quit"
e2e_check "100 x 30: the form at the top left" same_form "$before"
beyond_form_blank() {
    local line rest=
    while IFS= read -r line; do rest+=${line:80}; done < <(e2e_screen)
    rest+=$(e2e_screen | sed -n '26,$p')
    [ -z "${rest// /}" ]
}
e2e_check "100 x 30: the rest blank" beyond_form_blank
e2e_resize 80 25
e2e_send Escape
e2e_wait_exit
e2e_check "after the resizes: exit status $E2E_STATUS" [ "$E2E_STATUS" -eq 0 ]

# Monochrome: no colours at all, the form still complete, the current field in reverse.
for setting in NO_COLOR=1 TERM=vt100; do
    e2e_start "$setting" kq57
    started
    e2e_check "$setting: the form as in colour" same_form "$reference"
    line8=$(e2e_screen_escapes | sed -n 8p)
    e2e_check "$setting: colour codes sent: $(printf %q "$line8")" no_colour_codes
    e2e_check "$setting: current field not in reverse: $(printf %q "$line8")" \
        grep -qE $'\e\\[([0-9]+;)*7m(\e\\[[0-9;]*m)*    HELLO' <<<"$line8"
    e2e_send Escape
    e2e_wait_exit
    e2e_check "$setting: exit status $E2E_STATUS" [ "$E2E_STATUS" -eq 0 ]
    e2e_check "$setting: terminal restored" e2e_terminal_restored
    e2e_check "$setting: screen left blank" e2e_screen_blank
done

# The terminal goes away under a program that ignores hangups (nohup): it ends instead of
# spinning on a dead terminal. The second time SIGCONTs keep coming while it ends, as the
# dying session leader sends one to the job at a moment a loaded machine makes any.
ended() { [ ! -e "/proc/$E2E_PID" ] || [ "$(e2e_proc_state)" = Z ]; }
for continues in no yes; do
    e2e_start sh -c 'trap "" HUP; exec "$0"' "$E2E_BUILD/kq57"
    started
    conts=
    if [ "$continues" = yes ]; then
        (for ((n = 0; n < 100000; n++)); do kill -CONT "$E2E_PID" 2>/dev/null || break; done) &
        conts=$!
    fi
    e2e_tmux kill-session -t "$E2E_SESSION"
    E2E_SESSION=
    e2e_wait_until "kq57 to end after its terminal went away (SIGCONTs: $continues)" ended
    [ -z "$conts" ] || wait "$conts"
done

# No terminal at all, and a terminal type without a description.
message=$(cd "$E2E_WORK" && "$E2E_BUILD/kq57" </dev/null 2>&1 >/dev/null)
status=$?
e2e_check "no terminal: exit status $status" [ "$status" -eq 1 ]
e2e_check "no terminal: message '$message'" grep -q "terminal" <<<"$message"
e2e_start TERM=no-such-terminal kq57
e2e_wait_exit
e2e_check "unknown TERM: exit status $E2E_STATUS" [ "$E2E_STATUS" -eq 1 ]
e2e_check "unknown TERM: message" e2e_screen_has "no-such-terminal"
e2e_finish
