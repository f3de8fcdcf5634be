#!/bin/bash
# Every option and command that a program's --help names appears in its manual page, so the
# page cannot fall behind the program. The help text is the built binary's own output, read
# fresh each run; a command's own --help is read too when the main help offers one.
# Arguments: the program binary and its page (roff source). Exit 77 (skipped) only for a
# program that has no --help at all.
set -u
export LC_ALL=C.UTF-8
program=$(realpath "${1:?usage: test_man_options.sh PROGRAM PAGE}")
page=$(realpath "${2:?usage: test_man_options.sh PROGRAM PAGE}")
name=$(basename "$program")
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if ! grep -qa -- '--help' "$program"; then
    echo "SKIP: $name has no --help option yet"
    exit 77
fi

work=$(mktemp -d /tmp/kq57-man-options-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

# help ARGS...: the help text in $help; the program must print it and succeed, on its own,
# with no terminal and no state file around.
help() {
    help=$(timeout 10 "$program" "$@" </dev/null 2>"$work/stderr")
    local status=$?
    [ "$status" -eq 0 ] && [ -n "$help" ] ||
        fail "'$name $*' exits with $status and prints ${#help} bytes; stderr: $(cat "$work/stderr")"
}

# Options are words starting with - or -- and a letter; commands are the first word of the
# lines under "Commands:" and the word after the program's name on a "Usage:" line.
options_in() { grep -oE -- '(^|[^[:alnum:]-])--?[[:alpha:]][[:alnum:]-]*' | sed -E 's/^[^-]+//'; }
commands_in() {
    awk -v prog="$name" '
        /^Commands:/ { inside = 1; next }
        inside && /^[^ ]/ { inside = 0 }
        inside && /^  [a-z]/ { print $1 } # deeper lines continue a description
        $1 == "Usage:" && $2 == prog && $3 ~ /^[a-z][a-z-]*$/ { print $3 }'
}

help --help
top=$help
options=$(options_in <<<"$top")
commands=$(commands_in <<<"$top" | sort -u)
if grep -q 'COMMAND --help' <<<"$top"; then
    for command in $commands; do
        help "$command" --help
        options+=$'\n'$(options_in <<<"$help")
    done
fi
options=$(sort -u <<<"$options" | grep .)
grep -qx -- --help <<<"$options" || fail "'$name --help' does not name --help itself:
$top"

# The page as a reader sees it, one line per paragraph so no option is broken at a hyphen.
text=$(groff -t -man -Tascii -rLL=2000n -P-cbou "$page" 2>/dev/null)
[ -n "$text" ] || fail "$page renders to nothing"
word() { grep -qE -- "(^|[^[:alnum:]-])$1([^[:alnum:]-]|\$)" <<<"$text"; }
for option in $options; do
    word "$option" || fail "$page does not mention $option, which '$name --help' names"
done
for command in $commands; do
    word "$command" || fail "$page does not mention the command $command"
done

count=$(wc -w <<<"$options $commands")
[ "$failures" -eq 0 ] && echo "PASS: $name: all $count options and commands of --help are in $(basename "$page")"
[ "$failures" -eq 0 ]
