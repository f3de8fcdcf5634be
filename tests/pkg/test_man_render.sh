#!/bin/bash
# The manual pages render without a single warning, both through groff with every warning on
# and through man as a reader sees them (80 columns, where "can't break line" shows up).
# Arguments: the pages (roff source as built, each next to its .gz).
set -u
export LC_ALL=C.UTF-8 MANWIDTH=80
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
for tool in groff man; do
    command -v $tool >/dev/null || {
        echo "FAIL: $tool is not installed (scripts/deps.sh installs it)"
        exit 1
    }
done

# warnings PAGE: everything groff and man say on stderr while rendering PAGE (man alone
# for the compressed page, which it unpacks itself).
warnings() {
    [[ $1 == *.gz ]] || groff -ww -z -t -man "$1" 2>&1 >/dev/null
    man --warnings -l "$1" 2>&1 >/dev/null
}

# The check itself must see a fault: an unknown macro and a line that cannot be broken.
work=$(mktemp -d /tmp/kq57-man-XXXXXX)
trap 'rm -rf "$work"' EXIT
printf '.TH BAD 1\n.SH NAME\nbad \\- page\n.SH DESCRIPTION\n.Bx word\n' >"$work/macro.1"
printf '.TH BAD 1\n.SH NAME\nbad \\- page\n.PP\nx%s\n' "$(printf '\\ a%.0s' {1..60})" >"$work/long.1"
for bad in macro long; do
    [ -n "$(warnings "$work/$bad.1")" ] || fail "the check misses the fault in $bad.1"
done

[ $# -gt 0 ] || fail "no pages given"
for page in "$@"; do
    for form in "$page" "$page.gz"; do
        [ -s "$form" ] || {
            fail "$form is missing"
            continue
        }
        out=$(warnings "$form")
        [ -z "$out" ] || fail "$form renders with warnings:
$out"
    done
    [ ! -f "$page.gz" ] || cmp -s "$page" <(gzip -dc "$page.gz") || fail "$page.gz is not $page"
    # Each page names its program in NAME and has the sections a reader looks for.
    name=$(basename "$page" .1)
    text=$(groff -t -man -Tascii -P-cbou "$page" 2>/dev/null)
    grep -qE "^ +$name +- " <<<"$text" || fail "$page: NAME does not start with '$name - '"
    for section in SYNOPSIS DESCRIPTION "EXIT STATUS" "SEE ALSO"; do
        grep -qx "$section" <<<"$text" || fail "$page: no $section section"
    done
done

[ "$failures" -eq 0 ] && echo "PASS: $# pages render cleanly"
[ "$failures" -eq 0 ]
