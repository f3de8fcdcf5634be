#!/bin/bash
# kq57-prog's exit codes against a kq57-sim that misbehaves: a wrong password (2, and 0 with
# --password), no answer (1: no echo, or an echo from a pager that is off), a pager that differs and a read-back that differs after a
# write (4, listing the fields), an unsupported version (3), a port that is not there (6), a
# missing profile (5), an output that cannot be written (74), a usage error (64). A write that
# fails says how far it got, with the pager's word numbers; a link lost in the middle of a
# command is 1, whatever the port then is; each line is said once.
# Argument: the build directory.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
e2e_state_init 9600 # the line's time is not the subject here
cd "$E2E_WORK" || exit 1
prog() { "$E2E_BUILD/kq57-prog" "$@"; }
has() { grep -qF -- "$2" "$1"; }
"$E2E_BUILD/kq57-state" export default.txt

# expect CODE NAME ARGS...: runs kq57-prog, checks its exit status; stderr in NAME.err,
# stdout in NAME.out.
expect() {
    local code=$1 name=$2
    shift 2
    prog "$@" >"$name.out" 2>"$name.err"
    local status=$?
    e2e_check "$name: exit status $status, expected $code: $(cat "$name.err")" [ "$status" -eq "$code" ]
}

# The pager's password is 1234; the profile's is 0000.
e2e_sim_start --link COM1 --password 1234
expect 2 read-rejected read -o never.txt
e2e_check "rejected: said so, and what to do: $(cat read-rejected.err)" has read-rejected.err \
    "kq57-prog: password rejected by the pager: give it with --password"
e2e_check "rejected: no profile written" [ ! -e never.txt ]
expect 2 write-rejected write default.txt
expect 2 write-wrong-password write default.txt --password 4321
e2e_check "wrong --password: said so: $(cat write-wrong-password.err)" has write-wrong-password.err \
    "kq57-prog: password rejected by the pager, also the one given with --password"
expect 0 write-old-password write default.txt --password 1234
e2e_check "old password: tried after the profile's" has write-old-password.err \
    "the pager rejected the profile's password; trying --password"
# The profile's password is now the pager's.
expect 0 verify-new-password verify default.txt
e2e_sim_stop

e2e_sim_start --link COM1 --silent
start=$(e2e_millis)
expect 1 silent read
took=$(($(e2e_millis) - start))
e2e_check "no answer: the link failure reported" has silent.err \
    "kq57-prog: Can not Communicate with Pager !!!"
# Pulse train, wake-up, five handshake attempts and the one-second message: about 6 s.
e2e_check "no answer: gave up after $took ms (limit 12000)" [ "$took" -lt 12000 ]
e2e_check "no answer: the line blamed" has silent.err \
    "kq57-prog: no echo from the line: check the cable and the adapter"
e2e_sim_stop
e2e_sim_start --link COM1 --off
expect 1 off read
e2e_check "pager off: the pager blamed" has off.err \
    "kq57-prog: the line echoes but the pager did not answer: is it on and ready?"
e2e_check "pager off: not the line" e2e_not has off.err "no echo"
e2e_sim_stop

# The simulator's own memory is not the default image: verify lists what differs. Then
# word 4 (title bytes 8 and 9) reads back changed once after it was written.
e2e_sim_start --link COM1 --changed-read 4
expect 4 mismatch-verify verify default.txt
e2e_check "verify: the fields listed: $(cat mismatch-verify.out)" [ "$(head -n 3 mismatch-verify.out)" = \
    'Title Line: profile "    HELLO     ", pager "  SIM PAGER   "
Welcome Line: profile "WELCOME TO USE", pager "READY FOR USE "
Address1: profile 1234567, pager 7654321' ]
e2e_check "verify: says how many" has mismatch-verify.err "the pager differs from the profile in"
expect 4 mismatch-write write default.txt
e2e_check "mismatch: the compare failed" has mismatch-write.err "kq57-prog: Write failure !!!"
e2e_check "mismatch: only the title listed: $(cat mismatch-write.out)" \
    grep -q '^Title Line: written "    HELLO     ", read back "    [^"]*"$' mismatch-write.out
e2e_check "mismatch: one line" [ "$(grep -c . mismatch-write.out)" -eq 1 ]
e2e_sim_stop

e2e_sim_start --link COM1 --pager-version 25
expect 3 bad-version read
e2e_check "version: said so" has bad-version.err "kq57-prog: Unrecognized Pager Version !!!"
# The output cannot be written: the pager was read, the exit status says the file failed.
mkdir -p locked && chmod 555 locked
e2e_sim_stop
e2e_sim_start --link COM1
if [ "$(id -u)" -ne 0 ]; then
    expect 74 output-locked read -o locked/p.txt
fi
expect 74 output-missing-dir read -o no/such/dir/p.txt
e2e_check "output: named: $(cat output-missing-dir.err)" has output-missing-dir.err "no/such/dir/p.txt"
e2e_sim_stop

start=$(e2e_millis)
expect 6 no-port read --port "$E2E_ROOT/unplugged-adapter"
took=$(($(e2e_millis) - start))
e2e_check "no port: named" has no-port.err "unplugged-adapter: not found - the device given with --port"
e2e_check "no port: told at once, $took ms (limit 3000)" [ "$took" -lt 3000 ]
expect 5 bad-profile verify "$E2E_ROOT/missing-profile.txt"
expect 64 usage write

# once NAME TEXT: TEXT is on exactly one line of NAME.err.
once() { e2e_check "$1: once \"$2\": $(cat "$1.err")" [ "$(grep -cF -- "$2" "$1.err")" -eq 1 ]; }
failure="kq57-prog: Can not Communicate with Pager !!!"

# A wrong sum for word 5: words 2-4 are in the pager, and word 5 too, as the pager stores a
# word before it answers with its sum: the text names it as one that may be written.
e2e_sim_start --link COM1 --bad-sum 5
expect 1 bad-sum write default.txt
once bad-sum "kq57-prog: the pager did not confirm word 5"
once bad-sum "kq57-prog: the pager is partly written: 3 of 34 words written (words 2-4), word 5 may be; write again to complete it"
once bad-sum "$failure"
e2e_sim_stop

# What the pager holds after a wrong sum, read back from it: the title (bytes 4-17, words 2-8,
# two characters a word) holds the written characters up to the word that may be written, the
# simulator's own "  SIM PAGER   " after it. The text never says "nothing was written".
# held_after_bad_sum WORD TITLE TEXT
held_after_bad_sum() {
    local name=held-bad-sum-$1
    e2e_sim_start --link COM1 --bad-sum "$1"
    expect 1 "$name" write default.txt --set 'Title Line=ABCDEFGHIJKLMN'
    once "$name" "kq57-prog: $3"
    e2e_check "$name: \"nothing was written\" not said" e2e_not has "$name.err" "nothing was written"
    expect 0 "$name-read" read -o "$name.txt"
    e2e_check "$name: the pager holds $2: $(grep 'Title Line' "$name.txt")" \
        has "$name.txt" "Title Line = \"$2\""
    e2e_sim_stop
}
held_after_bad_sum 2 "ABSIM PAGER   " \
    "the pager may be partly written: 0 of 34 words written, word 2 may be; write again to complete it"
held_after_bad_sum 5 "ABCDEFGHGER   " \
    "the pager is partly written: 3 of 34 words written (words 2-4), word 5 may be; write again to complete it"

# The line goes dead after 60 bytes: wake-up and calibration (8), handshake, password (5),
# word 47 (2), handshake, four pre-reads (8), then 11 words of 3 bytes and two of word 13.
e2e_sim_start --link COM1 --drop-after 60
expect 1 dropped write default.txt
once dropped "kq57-prog: the pager did not confirm word 13"
once dropped "kq57-prog: the pager is partly written: 11 of 34 words written (words 2-12), word 13 may be; write again to complete it"
once dropped "$failure"
e2e_sim_stop
# The same in a verify: the read stops at word 13 (8 + 1 + 5 + 2 + 1 + 11 words of 2 bytes).
e2e_sim_start --link COM1 --drop-after 39
expect 1 dropped-verify verify default.txt
once dropped-verify "$failure"
once dropped-verify "kq57-prog: the pager did not send word 13"
e2e_check "dropped verify: nothing listed" [ ! -s dropped-verify.out ]
e2e_sim_stop

# The read-back fails (a wrong check byte of word 5) after every word was written: a link
# failure, not a mismatch.
e2e_sim_start --link COM1 --bad-check 5
expect 1 bad-read-back write default.txt
once bad-read-back "kq57-prog: word 5 arrived damaged"
once bad-read-back "kq57-prog: all 34 words were written, but the read-back failed; verify the pager"
e2e_check "bad read-back: no fields listed" [ ! -s bad-read-back.out ]
e2e_sim_stop

# The pager's end dies in the middle of a command (COM1 left dangling): exit 1, not 6 (the
# port was there), the failure and why the port went said once each.
# killed_midway NAME EVENT COUNT ARGS...: kq57-prog ARGS, the simulator killed once its trace
# (NAME.trace) shows COUNT x EVENT.
killed_midway() {
    local name=$1 event=$2 count=$3 pid status
    shift 3
    e2e_sim_start --link COM1 --trace "$name.trace"
    prog "$@" >"$name.out" 2>"$name.err" &
    pid=$!
    e2e_wait_until "$name: $count x $event" eval '[ "$(grep -c "$event" "$name.trace")" -ge "$count" ]'
    e2e_sim_stop KILL
    wait "$pid"
    status=$?
    e2e_check "$name: exit status $status, expected 1: $(cat "$name.err")" [ "$status" -eq 1 ]
    once "$name" "$failure"
    once "$name" "): disconnected"
}
killed_midway killed-verify "read word" 15 verify default.txt
killed_midway killed "write word" 19 write default.txt
writes() { grep -c "write word" killed.trace; }
# The pager saw W writes; the last may not have been confirmed before it died.
seen=$(writes)
how_far='^kq57-prog: the pager is partly written: ([0-9]+) of 34 words written \(words 2-([0-9]+)\), word [0-9]+ may be; write again to complete it$'
if [[ "$(grep 'partly written' killed.err)" =~ $how_far ]]; then
    confirmed=${BASH_REMATCH[1]} last=${BASH_REMATCH[2]}
    e2e_check "killed: $confirmed words confirmed, the pager saw $seen" eval \
        '[ "$confirmed" -ge 18 ] && [ "$confirmed" -le "$seen" ] && [ "$confirmed" -ge $((seen - 1)) ]'
    e2e_check "killed: the last one confirmed, word $last, is the pager's write $confirmed" \
        [ "$(grep -o 'write word [0-9]*' killed.trace | sed -n "${confirmed}p")" = "write word $last" ]
else
    e2e_note_failure "killed: how far not said: $(cat killed.err)"
fi
e2e_finish
