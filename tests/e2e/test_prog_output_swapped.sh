#!/bin/bash
# kq57-prog's -o and --backup are checked before the session and saved only where they are
# still what the check found: a symlink put in place of --backup meanwhile (to the profile
# being written) or of -o (to another file), or a file made at -o meanwhile, is refused with
# exit status 74, the file named and nothing written to it or through it; the file the link
# leads to keeps its contents, the pager is not written. Unchanged, both are saved as before.
# The link goes in while the session reads the pager, at the default 1200 bit/s (seconds).
# Argument: the build directory.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
e2e_state_init
cd "$E2E_WORK" || exit 1
prog() { "$E2E_BUILD/kq57-prog" "$@"; }
"$E2E_BUILD/kq57-state" export p.txt
sed -i 's/^Title Line = .*/Title Line = "NEW TITLE     "/' p.txt
cp p.txt p.before
printf 'victim\n' >victim.txt

# swapped NAME SWAP ARGS...: runs kq57-prog with ARGS in the background, runs SWAP once the
# session has begun (the pager is being read), and waits for its end: status in NAME_STATUS,
# standard error in NAME.err.
swapped() {
    local name=$1 swap=$2 pid status
    shift 2
    prog "$@" >"$name.out" 2>"$name.err" &
    pid=$!
    e2e_wait_until "$name: the session's start" grep -qF "kq57-prog: Checking Password ..." "$name.err"
    eval "$swap"
    wait "$pid"
    status=$?
    eval "${name}_STATUS=$status"
}
said() { e2e_check "$1: said '$2': $(cat "$1.err")" grep -qxF -- "kq57-prog: $2" "$1.err"; }
refused() {
    said "$1" "$2: not written: another file or a link took its place after it was checked; nothing was written to it or through it; look at what is there, then give it again or choose another file"
}

e2e_sim_start --link COM1
prog read -o mem-before.txt 2>read-before.err || e2e_fail "read before: $(cat read-before.err)"

# --- write p.txt --backup b.txt, and `ln -sf p.txt b.txt` while it reads the pager.
swapped backup 'ln -sf p.txt b.txt' write p.txt --backup b.txt
e2e_check "backup: exit status $backup_STATUS, expected 74: $(cat backup.err)" [ "$backup_STATUS" -eq 74 ]
refused backup b.txt
e2e_check "backup: the link came before the save: $(cat backup.err)" e2e_not grep -qF "kept what the pager held" backup.err
e2e_check "backup: p.txt unchanged" cmp -s p.txt p.before
e2e_check "backup: b.txt still the link to p.txt" [ "$(readlink b.txt)" = p.txt ]
e2e_check "backup: nothing left beside: $(ls)" [ -z "$(ls | grep -E '\.(tmp|old)$')" ]
prog read -o mem-now.txt 2>read-now.err || e2e_fail "read now: $(cat read-now.err)"
e2e_check "backup: the pager not written" cmp -s mem-before.txt mem-now.txt
rm b.txt

# --- read -o out.txt, and a link to another file put there while it reads.
swapped output 'ln -s victim.txt out.txt' read -o out.txt
e2e_check "output: exit status $output_STATUS, expected 74: $(cat output.err)" [ "$output_STATUS" -eq 74 ]
refused output out.txt
e2e_check "output: victim.txt unchanged: $(cat victim.txt)" [ "$(cat victim.txt)" = victim ]
e2e_check "output: out.txt still the link" [ "$(readlink out.txt)" = victim.txt ]
rm out.txt

# --- read -o made.txt, and a file made there while it reads: it stays as it was made.
swapped made 'echo mine >made.txt' read -o made.txt
e2e_check "made: exit status $made_STATUS, expected 74: $(cat made.err)" [ "$made_STATUS" -eq 74 ]
refused made made.txt
e2e_check "made: made.txt as it was made: $(cat made.txt)" [ "$(cat made.txt)" = mine ]

# --- Unchanged: both saved, a link to a file kept and its file written.
ln -s kept.txt b2.txt
echo old >kept.txt
swapped unchanged ':' write p.txt --backup b2.txt
e2e_check "unchanged: exit status $unchanged_STATUS: $(cat unchanged.err)" [ "$unchanged_STATUS" -eq 0 ]
e2e_check "unchanged: b2.txt still the link" [ "$(readlink b2.txt)" = kept.txt ]
e2e_check "unchanged: the backup in kept.txt" cmp -s kept.txt mem-before.txt
e2e_finish
