#!/bin/bash
# kq57-prog's options as the option parser takes them: --port=DEVICE, options after the
# command (with POSIXLY_CORRECT too), "--" before a profile whose name starts with a dash, and
# an unknown or incomplete option refused with the parser's own message, one "Try" line and
# status 64, before anything reaches the line; each command's --help is its own. Argument:
# the build directory.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
cd "$E2E_WORK" || exit 1
prog() { "$E2E_BUILD/kq57-prog" "$@"; }

e2e_sim_start --trace sim.txt

# --port=DEVICE: the device the simulator made, named as it was given.
prog read --port="$E2E_SIM_DEV" -o pager.txt 2>read.err
status=$?
e2e_check "read --port=DEVICE: exit status $status: $(cat read.err)" [ "$status" -eq 0 ]
e2e_check "read --port=DEVICE: the port named: $(head -n 1 read.err)" \
    [ "$(head -n 1 read.err)" = "kq57-prog: port: $E2E_SIM_DEV from --port" ]
e2e_check "read --port=DEVICE: the pager's profile" grep -qF 'Address1 = 7654321' pager.txt

# Options after the command and its file, also where POSIXLY_CORRECT asks the parser to stop
# at the first argument that is not one.
POSIXLY_CORRECT=1 prog read -o posix.txt --port "$E2E_SIM_DEV" 2>posix.err
status=$?
e2e_check "POSIXLY_CORRECT read -o FILE --port DEVICE: exit status $status: $(cat posix.err)" \
    [ "$status" -eq 0 ]
e2e_check "POSIXLY_CORRECT: the same profile" cmp -s posix.txt pager.txt

# "--" ends the options: a profile called -p.txt is a file, not an option.
cp pager.txt ./-p.txt
prog verify --port "$E2E_SIM_DEV" -- -p.txt 2>verify.err >verify.out
status=$?
e2e_check "verify -- -p.txt: exit status $status: $(cat verify.err)" [ "$status" -eq 0 ]
e2e_check "verify -- -p.txt: it matches" grep -qF 'kq57-prog: the pager matches the profile' verify.err

# Each refused at once, with exactly these two lines on standard error.
lines_before=$(wc -l <sim.txt)
try="Try 'kq57-prog --help' for more information."
while IFS='|' read -r name args message; do
    read -ra argv <<<"$args"
    prog "${argv[@]}" >refused.out 2>refused.err
    status=$?
    e2e_check "$name: exit status $status" [ "$status" -eq 64 ]
    e2e_check "$name: the message: $(cat refused.err)" \
        [ "$(cat refused.err)" = "$message"$'\n'"$try" ]
    e2e_check "$name: nothing on standard output" [ ! -s refused.out ]
done <<'CASES'
unknown long option|read --frobnicate|kq57-prog: unrecognized option '--frobnicate'
unknown short option|read -x|kq57-prog: invalid option -- 'x'
a long option without its value|read --port|kq57-prog: option '--port' requires an argument
a short option without its value|read -o|kq57-prog: option requires an argument -- 'o'
an ambiguous beginning|read --p|kq57-prog: option '--p' is ambiguous; possibilities: '--port' '--password'
a value given to an option that takes none|--version=2|kq57-prog: option '--version' doesn't allow an argument
an unknown command|frobnicate|kq57-prog: unknown command: frobnicate
CASES
e2e_check "refused: nothing on the line" [ "$(wc -l <sim.txt)" -eq "$lines_before" ]

# Each command's --help is its own: its usage line first, only its options.
prog --help >general.txt
for command in read write verify check; do
    prog "$command" --help >"help-$command.txt" 2>help.err
    status=$?
    e2e_check "$command --help: exit status $status" [ "$status" -eq 0 ]
    e2e_check "$command --help: not the general usage" e2e_not cmp -s "help-$command.txt" general.txt
done
e2e_check "read --help: its usage first: $(head -n 1 help-read.txt)" \
    [ "$(head -n 1 help-read.txt)" = "Usage: kq57-prog read [-o FILE] [OPTION]..." ]
e2e_check "read --help: -o, no --set" eval 'grep -q "^  -o FILE" help-read.txt && ! grep -q "^  --set" help-read.txt'
e2e_check "write --help: its usage first: $(head -n 1 help-write.txt)" \
    [ "$(head -n 1 help-write.txt)" = "Usage: kq57-prog write FILE [--set 'Label=value']... [OPTION]..." ]
e2e_check "write --help: --set and --backup, no -o" \
    eval 'grep -q "^  --set" help-write.txt && grep -q "^  --backup" help-write.txt && ! grep -q "^  -o" help-write.txt'
e2e_check "verify --help: the mismatch among its exit statuses" \
    grep -q "^  4   verify mismatch" help-verify.txt
e2e_check "check --help: its own findings" grep -q "verdict" help-check.txt

e2e_finish
