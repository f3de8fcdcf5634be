#!/bin/bash
# kq57's command line: --help (also -h) and --version print and exit 0; an unknown or incomplete option
# gets getopt's message and a hint to --help, any other word the usage line, on standard error
# and exit 2. A terminal that cannot place the cursor (TERM=dumb) is
# refused with a message and exit 1. SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGUSR1 and SIGUSR2
# leave the terminal restored and end the program by the signal.
# Argument: the build directory.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
e2e_state_init
cd "$E2E_WORK" || exit 1
kq57=$E2E_BUILD/kq57
usage="usage: kq57 [--help | --version]"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$E2E_BUILD/CMakeCache.txt")

"$kq57" --help >out.txt 2>err.txt
status=$?
e2e_check "--help: exit status $status" [ "$status" -eq 0 ]
e2e_check "--help: the usage first: $(head -n 1 out.txt)" [ "$(head -n 1 out.txt)" = "$usage" ]
e2e_check "--help: the keys explained" grep -q "^  F3  *write the form into the pager" out.txt
e2e_check "--help: nothing on standard error" [ ! -s err.txt ]

# -h as the other programs take it: the same text as --help.
"$kq57" --help >long.txt
"$kq57" -h >out.txt 2>err.txt
status=$?
e2e_check "-h: exit status $status" [ "$status" -eq 0 ]
e2e_check "-h: the text of --help" cmp -s out.txt long.txt
e2e_check "-h: nothing on standard error" [ ! -s err.txt ]

"$kq57" --version >out.txt 2>err.txt
status=$?
e2e_check "--version: exit status $status" [ "$status" -eq 0 ]
e2e_check "--version: '$(cat out.txt)', expected 'kq57 $version'" [ "$(cat out.txt)" = "kq57 $version" ]
e2e_check "--version: nothing on standard error" [ ! -s err.txt ]

# Options as getopt_long takes them: unknown or incomplete ones get its message and the hint
# to --help, a word that is no option the usage line; all exit 2.
e2e_expect_refusals "$kq57" "Try 'kq57 --help' for more information." <<'EOF'
-x|kq57: invalid option -- 'x'
--verbose|kq57: unrecognized option '--verbose'
--help=yes|kq57: option '--help' doesn't allow an argument
--version=2|kq57: option '--version' doesn't allow an argument
EOF
e2e_expect_refusals "$kq57" "$usage" <<'EOF'
COM1|kq57: unexpected argument 'COM1'
--help --version|kq57: --help and --version each go alone
--version x|kq57: unexpected argument 'x'
-|kq57: unexpected argument '-'
-- --help|kq57: unexpected argument '--help'
EOF

# A unique beginning of an option stands for it.
"$kq57" --vers >out.txt 2>err.txt
e2e_check "--vers: '$(cat out.txt)'" [ "$(cat out.txt)" = "kq57 $version" ]

# "--" alone ends the options and leaves none: the form starts.
e2e_start kq57 --
e2e_wait_for "Esc: quit"
e2e_send Escape
e2e_wait_exit
e2e_check "'kq57 --': exit status $E2E_STATUS after Esc" [ "$E2E_STATUS" -eq 0 ]

# TERM=dumb in a real terminal: a message, exit 1, the terminal as it was.
e2e_start TERM=dumb kq57
e2e_wait_exit
e2e_check "TERM=dumb: exit status $E2E_STATUS, expected 1" [ "$E2E_STATUS" -eq 1 ]
e2e_check "TERM=dumb: the reason on the screen" e2e_screen_has 'the terminal type "dumb" cannot place the cursor'
e2e_check "TERM=dumb: terminal restored" e2e_terminal_restored

# An unknown TERM with an escape code in it (one that clears the screen): the message shows
# the code as text rather than sending it to the terminal.
e2e_start sh -c 'TERM=$(printf "no\033[2Jsuch") exec "$0"' "$kq57"
e2e_wait_exit
e2e_check "escaped TERM: exit status $E2E_STATUS, expected 1" [ "$E2E_STATUS" -eq 1 ]
e2e_check "escaped TERM: shown escaped: $(e2e_screen)" \
    e2e_screen_has 'kq57: cannot use the terminal type "no\x1B[2Jsuch"'
e2e_check "escaped TERM: terminal restored" e2e_terminal_restored

# Crashes and user signals: the terminal restored, the end by the signal itself. In a
# sanitizer build a crash goes on to the sanitizer's report, which exits with 1.
sanitized=0
grep -q '^KQ57_SANITIZE:BOOL=ON' "$E2E_BUILD/CMakeCache.txt" && sanitized=1
for how in ABRT:6 SEGV:11 BUS:7 FPE:8 USR1:10 USR2:12; do
    signal=${how%%:*}
    number=${how#*:}
    e2e_start sh -c 'ulimit -c 0; exec "$0"' "$kq57"
    e2e_wait_for "Esc: quit"
    e2e_wait_until "the clock" eval '[ "$(e2e_cell 61 7)" = "[" ]'
    kill -"$signal" "$E2E_PID"
    e2e_wait_exit
    expected=$((128 + number))
    [ "$sanitized" = 1 ] && [[ $signal != USR* && $signal != ABRT ]] && expected=1
    e2e_check "SIG$signal: exit status $E2E_STATUS, expected $expected" \
        [ "$E2E_STATUS" -eq "$expected" ]
    e2e_check "SIG$signal: terminal restored" e2e_terminal_restored
    e2e_check "SIG$signal: the form gone from the screen" e2e_screen_lacks "Esc: quit"
done
e2e_finish
