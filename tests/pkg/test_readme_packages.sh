#!/bin/bash
# The Debian packages README names for ./run.sh and for the tests are those scripts/deps.sh
# installs: its --runtime list, and its whole list beyond that. Argument: the source tree.
set -u
root=${1:?usage: $0 SOURCE_DIR}
failures=0

# The words of deps.sh's array assignment NAME=(...) on the line that holds MARK, over as
# many lines as it takes.
deps_list() {
    sed -n "/$1/,/)/p" "$root/scripts/deps.sh" | sed -E 's/^[^(]*\(//; s/\).*$//' | tr -s ' \n' '\n' |
        grep -v '^$'
}
# The README's sentence "name the packages to install (`RUNTIME`, and for the tests also
# `TESTS`: ...)", as the two backticked lists.
readme_lists() {
    tr '\n' ' ' <"$root/README.md" | grep -oE 'name the packages to install \(`[^`]*`, and for the tests also `[^`]*`' |
        grep -oE '`[^`]*`' | tr -d '`'
}

runtime=$(deps_list '--runtime' | sort)
all=$(deps_list '^packages=(' | sort)
mapfile -t lists < <(readme_lists)
[ "${#lists[@]}" -eq 2 ] || {
    echo "FAIL: README does not name the packages as 'name the packages to install (\`...\`, and for the tests also \`...\`'"
    exit 1
}
readme_runtime=$(tr -s ' ' '\n' <<<"${lists[0]}" | grep -v '^$' | sort)
readme_tests=$(tr -s ' ' '\n' <<<"${lists[1]}" | grep -v '^$' | sort)
tests_only=$(comm -23 <(echo "$all") <(echo "$runtime"))

if [ "$readme_runtime" != "$runtime" ]; then
    echo "FAIL: README's packages for ./run.sh differ from deps.sh --runtime:"
    diff <(echo "$runtime") <(echo "$readme_runtime")
    failures=$((failures + 1))
fi
if [ "$readme_tests" != "$tests_only" ]; then
    echo "FAIL: README's packages for the tests differ from what deps.sh adds for them (< deps.sh, > README):"
    diff <(echo "$tests_only") <(echo "$readme_tests")
    failures=$((failures + 1))
fi
[ "$failures" -eq 0 ] && echo "PASS: $(wc -w <<<"$all") packages, $(wc -w <<<"$runtime") of them for ./run.sh"
[ "$failures" -eq 0 ]
