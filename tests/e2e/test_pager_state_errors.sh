#!/bin/bash
# kq57 started without a usable state file: the message, its code and the line that says
# which file, why and what to do stay readable in the restored terminal, exit status 1, and
# the file is left as it was (never created or mended).
# Argument: the build directory.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
cd "$E2E_WORK" || exit 1

# Flips one byte of the state file in place.
flip() { python3 -c 'import sys; p, i = sys.argv[1], int(sys.argv[2]); b = bytearray(open(p, "rb").read()); b[i] ^= 0x5A; open(p, "wb").write(b)' kq57.ovl "$1"; }
state_missing() { rm -rf kq57.ovl; }
state_image_damaged() { e2e_state_init && flip 0; }
state_settings_damaged() { e2e_state_init && flip 135; }
state_short() { e2e_state_init && truncate -s 64 kq57.ovl; }
state_directory() { rm -f kq57.ovl && mkdir kq57.ovl; }
state_huge() { e2e_state_init && truncate -s 200M kq57.ovl; } # a valid start, 200 MB behind

# case|code|message|advice (%s: the working directory)
while IFS='|' read -r name code message advice; do
    rm -rf kq57.ovl
    "state_$name"
    before=$(ls -ld --time-style=+%s.%N kq57.ovl 2>&1; [ -f kq57.ovl ] && md5sum <kq57.ovl)
    e2e_start kq57
    e2e_wait_exit
    screen=$(e2e_tmux capture-pane -p -J -t "$E2E_SESSION" | sed 's/ *$//' | grep .)
    # shellcheck disable=SC2059
    advice=$(printf "$advice" "$E2E_WORK")
    e2e_check "$name: exit status $E2E_STATUS" [ "$E2E_STATUS" -eq 1 ]
    e2e_check "$name: report on the screen: '$screen'" \
        [ "$screen" = "$(printf '%s\nError code: %s\n%s' "$message" "$code" "$advice")" ]
    e2e_check "$name: terminal restored" e2e_terminal_restored
    after=$(ls -ld --time-style=+%s.%N kq57.ovl 2>&1; [ -f kq57.ovl ] && md5sum <kq57.ovl)
    e2e_check "$name: state file left as it was" [ "$before" = "$after" ]
done <<'EOF'
missing|406|File system error.|kq57.ovl not found in %s: create it with 'kq57-state init'
directory|406|File system error.|cannot read kq57.ovl in %s: Is a directory: put a state file made by 'kq57-state init' in its place
huge|406|File system error.|cannot read kq57.ovl in %s: larger than a state file can be (64 KiB): it is no state file; move it away and create one with 'kq57-state init'
image_damaged|503|The overlay file is damaged.|kq57.ovl in %s is damaged (the image does not match its checksum): replace it with 'kq57-state init --force'
short|503|The overlay file is damaged.|kq57.ovl in %s is damaged (the image does not match its checksum): replace it with 'kq57-state init --force'
settings_damaged|505|The overlay file is damaged.|kq57.ovl in %s is damaged (the settings do not match their checksum): replace it with 'kq57-state init --force'
EOF
e2e_check "nothing left behind: $(ls -A | tr '\n' ' ')" [ "$(ls -A)" = kq57.ovl ]
e2e_finish
