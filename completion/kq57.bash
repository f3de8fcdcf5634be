# shellcheck shell=bash
# Bash completion for kq57, kq57-state, kq57-prog and kq57-sim. Installed once under each
# program's name in bash-completion's directory, so that whichever is completed first loads
# all four. The commands and options come from the program's own --help (and COMMAND --help),
# so they follow the program; the ports and the field labels are what the programs take.

# Where the stable names of the USB serial adapters plugged in are.
_kq57_by_id=/dev/serial/by-id

# The ports kq57 names, and those adapters.
_kq57_ports() {
    local by_id
    printf '%s\n' COM1 COM2
    for by_id in "$_kq57_by_id"/*; do
        [ -e "$by_id" ] && printf '%s\n' "$by_id"
    done
}

# The labels --set takes: the fields of a profile that reach the pager (the address types do
# not, and kq57-prog refuses them). Blank runs inside a label do not matter to the programs.
_kq57_set_labels() {
    printf '%s\n' 'Title Line' 'Welcome Line' 'Password' 'Address1' 'Address2' 'Address3' \
        'Address4' 'Dipol' 'Baud Rate' 'Key Tone' 'LCD Contrast Level' 'LCD Column Mapping' \
        'LCD Row Mapping' 'Manual Program' 'AIR Program' 'AIR Password'
}

# _kq57_help_options PROGRAM [COMMAND]: the options its --help offers, from the usage line
# ("[-o FILE]", "[--help | --version]") and the option list ("  --port COM1|COM2|DEVICE");
# --help always, --version where the help names it.
_kq57_help_options() {
    local help
    help=$("$@" --help 2>/dev/null) || return
    {
        grep -m 1 -iE '^usage:' <<<"$help" | grep -oE '[[|] *--?[a-z][a-z-]*' | grep -oE -- '--?[a-z][a-z-]*'
        grep -E '^  --?[a-z]' <<<"$help" | grep -oE '^  --?[a-z][a-z-]*(, --?[a-z][a-z-]*)*' |
            grep -oE -- '--?[a-z][a-z-]*'
        echo --help
        grep -qF -- --version <<<"$help" && echo --version
    } | sort -u
}

# _kq57_help_commands PROGRAM: the commands its --help lists under "Commands:".
_kq57_help_commands() {
    "$1" --help 2>/dev/null | sed -n '/^Commands:/,/^$/s/^  \([a-z][a-z]*\).*/\1/p'
}

# The line models kq57-sim's --help lists under --line, one a line at the help's column.
_kq57_sim_models() {
    "$1" --help 2>/dev/null | sed -n '/^  --line /,/^  --[a-z]/s/^ \{24\}\([a-z][a-z]*:\{0,1\}\)[A-Z]* .*/\1/p'
}

# COMPREPLY from the words on standard input (given with < <(...), not a pipe, so that the
# reply stays in this shell) that start with $1 (a word quoted with ' or ",
# as a label with blanks must be, completes inside its quote).
_kq57_reply() {
    local cur=$1 quote='' word
    case $cur in
    \'* | \"*)
        quote=${cur:0:1}
        cur=${cur:1}
        ;;
    esac
    COMPREPLY=()
    while IFS= read -r word; do
        [[ $word == "$cur"* ]] || continue
        if [ -n "$quote" ]; then
            COMPREPLY+=("$quote$word")
        else
            COMPREPLY+=("$(printf '%q' "$word")")
        fi
    done
}

_kq57_files() {
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$1")
}

_kq57_complete() {
    local program=${COMP_WORDS[0]} cur=${COMP_WORDS[COMP_CWORD]} prev='' command='' i
    [ "$COMP_CWORD" -gt 0 ] && prev=${COMP_WORDS[COMP_CWORD - 1]}
    local name=${program##*/}
    # The command, for the two programs that take one: the first word that is no option
    # and no option's value.
    if [ "$name" = kq57-prog ] || [ "$name" = kq57-state ]; then
        for ((i = 1; i < COMP_CWORD; i++)); do
            case ${COMP_WORDS[i]} in
            -o | --port | --password | --backup | --trace | --set) ((i++)) ;;
            -*) ;;
            *)
                command=${COMP_WORDS[i]}
                break
                ;;
            esac
        done
    fi
    case $prev in
    --port | --link)
        _kq57_reply "$cur" < <(_kq57_ports)
        return
        ;;
    --set)
        compopt -o nospace 2>/dev/null
        _kq57_reply "$cur" < <(_kq57_set_labels | sed 's/$/=/')
        return
        ;;
    --line)
        compopt -o nospace 2>/dev/null
        _kq57_reply "$cur" < <(_kq57_sim_models "$program")
        return
        ;;
    -o | --backup | --trace | --memory | --save)
        _kq57_files "$cur"
        return
        ;;
    --password | --pager-version | --reply | --seed | --late | --jitter | --drop-after | --off)
        COMPREPLY=()
        return
        ;;
    esac
    if [[ $cur == -* ]]; then
        _kq57_reply "$cur" < <(_kq57_help_options "$program" ${command:+"$command"})
    elif [ -z "$command" ] && { [ "$name" = kq57-prog ] || [ "$name" = kq57-state ]; }; then
        _kq57_reply "$cur" < <(_kq57_help_commands "$program")
    elif [ -n "$command" ]; then
        _kq57_files "$cur"
    else
        COMPREPLY=()
    fi
}

complete -F _kq57_complete kq57 kq57-state kq57-prog kq57-sim
