#!/bin/bash
# Bash completion of the four programs, sourced as bash-completion does and asked as bash
# asks (COMP_WORDS, COMP_CWORD), against the programs of the build: their commands, each
# command's own options, the field labels for --set (held to the labels of a profile the
# programs write), COM1 / COM2 and the adapters' stable names for --port, the line models
# and files where they go. Every option offered is one the program takes (kq57-sim's are
# only those its --help lists).
# Argument: the build directory.
source "$(dirname "$0")/lib.sh"
root=$(cd "$(dirname "$0")/../.." && pwd)
e2e_setup "$1"
e2e_state_init
cd "$E2E_WORK" || exit 1
export PATH="$E2E_BUILD:$PATH"
# shellcheck source=../../completion/kq57.bash
source "$root/completion/kq57.bash"
compopt() { :; } # only bash's own completion may call it; the reply is what is tested

# complete WORD...: the reply for the last word, one a line.
complete_words() {
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _kq57_complete
    printf '%s\n' "${COMPREPLY[@]}"
}
# expect_replies <LINES "WORDS|REPLY": WORDS as a shell would split them, REPLY's words
# separated by blanks, in order.
expect_replies() {
    local words reply got argv
    while IFS='|' read -r words reply; do
        eval "argv=($words)"
        got=$(complete_words "${argv[@]}" | tr '\n' ' ' | sed 's/ $//')
        [ "$got" = "$reply" ] || e2e_note_failure "completing '$words': '$got', expected '$reply'"
    done
}

mkdir by-id && touch by-id/usb-FTDI_FT232R_A1-if00-port0 profile.txt profile-2.txt
_kq57_by_id=$E2E_WORK/by-id
expect_replies <<EOF
kq57-prog ''|read write verify check
kq57-prog r|read
kq57-prog --port COM1 w|write
kq57-prog read --p|--password --port
kq57-prog read -|--help --password --port --trace --version -o
kq57-prog write profile.txt --|--backup --help --password --port --set --trace --version
kq57-prog verify profile.txt --|--help --password --port --trace --version
kq57-prog check --|--help --password --port --trace
kq57-prog write profile.txt --set Ti|Title\\ Line=
kq57-prog write profile.txt --set "'LCD R"|'LCD Row Mapping=
kq57-prog write profile.txt --set Addr|Address1= Address2= Address3= Address4=
kq57-prog write profile.txt --set B|Baud\\ Rate=
kq57-prog read --port ''|COM1 COM2 $E2E_WORK/by-id/usb-FTDI_FT232R_A1-if00-port0
kq57-prog read --port C|COM1 COM2
kq57-prog write prof|profile-2.txt profile.txt
kq57-prog read -o prof|profile-2.txt profile.txt
kq57-state ''|init show check export import diff
kq57-state i|init import
kq57-state init -|--force --help
kq57-state show --|--help --reveal
kq57-state --|--help --version
kq57-sim --li|--line --link
kq57-sim --line ''|wire fifo usb: instant
kq57-sim --link ''|COM1 COM2 $E2E_WORK/by-id/usb-FTDI_FT232R_A1-if00-port0
kq57-sim --trace prof|profile-2.txt profile.txt
kq57 -|--help --version
kq57 --v|--version
EOF

# The labels offered for --set are those of the fields a profile carries (blank runs squeezed,
# as the programs take any run): kq57-state export's field lines.
kq57-state export exported.txt
profile_labels=$(sed -nE 's/^([A-Za-z][^=#]*[^ =]) *=.*/\1/p' exported.txt | grep -v '^Image ' | tr -s ' ')
e2e_check "the --set labels are the profile's fields:
$(diff <(echo "$profile_labels") <(_kq57_set_labels))" [ "$profile_labels" = "$(_kq57_set_labels)" ]

# Every option offered is one the program takes: no "unrecognized option". (kq57-sim is left
# out: its options without a value start the simulator.)
for words in "kq57" "kq57-state" "kq57-state init" "kq57-state show" "kq57-prog" "kq57-prog read" \
    "kq57-prog write" "kq57-prog verify" "kq57-prog check"; do
    read -ra argv <<<"$words"
    options=$(complete_words "${argv[@]}" -)
    e2e_check "$words: options offered: $options" [ -n "$options" ]
    for option in $options; do
        out=$(timeout 10 "${argv[@]}" "$option" </dev/null 2>&1)
        e2e_check "$words $option: taken: $(head -n 2 <<<"$out")" \
            e2e_not grep -qE 'unrecognized option|invalid option' <<<"$out"
    done
done
e2e_finish
