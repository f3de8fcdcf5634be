#!/bin/bash
# kq57-prog's exit codes against a kq57-sim that misbehaves: a wrong password (2, and 0 with
# --password), no answer (1: no echo, or an echo from a pager that is off), a pager that differs and a read-back that differs after a
# write (4, listing the fields), an unsupported version (3), a port that is not there (6), a
# missing profile (5), an output that cannot be written (74), a usage error (64).
# Argument: the build directory.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
e2e_state_init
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
e2e_check "rejected: said so" has read-rejected.err "kq57-prog: password rejected by the pager"
e2e_check "rejected: no profile written" [ ! -e never.txt ]
expect 2 write-rejected write default.txt
expect 2 write-wrong-password write default.txt --password 4321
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
e2e_check "no port: named" has no-port.err "unplugged-adapter): not found"
e2e_check "no port: told at once, $took ms (limit 3000)" [ "$took" -lt 3000 ]
expect 5 bad-profile verify "$E2E_ROOT/missing-profile.txt"
expect 64 usage write
e2e_finish
