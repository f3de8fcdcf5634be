#!/bin/bash
# kq57-prog and the fields that never reach the pager (the address types, in neither mask):
# a --set of one is refused with the usage status before anything reaches the line; one in a
# profile is taken as the form takes it and write says in one line that it is not sent;
# verify does not compare it and says so; read leaves them out with a comment line that says
# why. A profile's address may leave out its leading zeros and the baud rate its unit, and
# read still writes the canonical forms. Against kq57-sim. Argument: the build directory.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
e2e_state_init 9600 # the line's time is not the subject here
cd "$E2E_WORK" || exit 1
prog() { "$E2E_BUILD/kq57-prog" "$@"; }
has() { grep -qF -- "$2" "$1"; }
reason="the pager neither keeps nor sends them, so no read or write carries them"

e2e_sim_start --link COM1 --save mem.txt --trace sim.txt

# read: no line of their own, one comment that names them and says why.
prog read -o pager.txt 2>read.err
status=$?
e2e_check "read: exit status $status: $(cat read.err)" [ "$status" -eq 0 ]
e2e_check "read: no address type line: $(grep 'Type' pager.txt)" \
    e2e_not grep -qE '^[^#]*Type *=' pager.txt
e2e_check "read: the comment line says why: $(grep 'Type' pager.txt)" has pager.txt \
    "# Not here: Address1 Type, Address2 Type, Address3 Type, Address4 Type: $reason"

# --set of an address type: refused as a usage error, nothing on the line.
lines_before=$(wc -l <sim.txt)
prog write pager.txt --set 'Address1 Type=Public' >set.out 2>set.err
status=$?
e2e_check "--set Address1 Type: exit status $status, expected 64" [ "$status" -eq 64 ]
e2e_check "--set Address1 Type: the message: $(cat set.err)" [ "$(cat set.err)" = \
    "kq57-prog: --set 'Address1 Type=Public': Address1 Type never reaches the pager, which neither keeps nor sends it; leave it out
Try 'kq57-prog --help' for more information." ]
e2e_check "--set Address1 Type: nothing on the line" [ "$(wc -l <sim.txt)" -eq "$lines_before" ]

# An address type in the profile: taken, the write goes on and says it is not sent.
{
    cat pager.txt
    echo 'Address1 Type = Public'
    echo 'address3 type = Person'
} >typed.txt
prog write typed.txt 2>write.err
status=$?
e2e_check "write with address types: exit status $status: $(cat write.err)" [ "$status" -eq 0 ]
e2e_check "write: one line names them: $(grep -F 'Type' write.err)" [ "$(grep -cF 'Type' write.err)" -eq 1 ]
e2e_check "write: not sent, and why: $(grep -F 'Type' write.err)" has write.err \
    "kq57-prog: typed.txt: Address1 Type, Address3 Type: not sent ($reason)"
e2e_check "write: verified" has write.err "kq57-prog: wrote and verified the pager"
prog write - <typed.txt 2>stdin.err
status=$?
e2e_check "write - with address types: exit status $status: $(cat stdin.err)" [ "$status" -eq 0 ]
e2e_check "write -: standard input named: $(grep -F 'Type' stdin.err)" has stdin.err \
    "kq57-prog: (standard input): Address1 Type, Address3 Type: not sent ($reason)"
# A profile that gives none: no such line.
prog write pager.txt 2>plain.err
e2e_check "write without address types: no line about them: $(cat plain.err)" e2e_not has plain.err "not sent"

# verify: the address types are not compared, and the line says so.
sed 's/^Address1 Type = .*/Address1 Type = Person/' typed.txt >verify.txt
prog verify verify.txt >verify.out 2>verify.err
status=$?
e2e_check "verify with address types: exit status $status: $(cat verify.err)" [ "$status" -eq 0 ]
e2e_check "verify: no difference listed: $(cat verify.out)" [ ! -s verify.out ]
e2e_check "verify: not compared, and why: $(grep -F 'Type' verify.err)" has verify.err \
    "kq57-prog: verify.txt: Address1 Type, Address3 Type: not compared ($reason)"

# Fewer digits for an address, the baud rate without its unit, in a --set and in the file.
sed 's/^Baud Rate = .*/Baud Rate = 512/; s/^Address3 = .*/Address3 = 100/' pager.txt >short.txt
prog write short.txt --set 'Address1=12' --set 'Address2 = 7' 2>short.err
status=$?
e2e_check "write short forms: exit status $status: $(cat short.err)" [ "$status" -eq 0 ]
prog read -o back.txt 2>back.err
e2e_check "read back: Address1 canonical: $(grep '^Address1 =' back.txt)" has back.txt "Address1 = 0000012"
e2e_check "read back: Address2 canonical: $(grep '^Address2 =' back.txt)" has back.txt "Address2 = 0000007"
e2e_check "read back: Address3 canonical: $(grep '^Address3 =' back.txt)" has back.txt "Address3 = 0000100"
e2e_check "read back: Baud Rate canonical: $(grep '^Baud Rate' back.txt)" has back.txt "Baud Rate = 512  bps"
# Address1 = 0000012: words 16 and 17 of the simulator's memory.
e2e_check "the pager's memory holds Address1 0000012: $(sed -n 4p mem.txt)" \
    grep -q '^0000 0012 ' <(sed -n 4p mem.txt)
# Eight digits are still too many.
prog write pager.txt --set 'Address1=12345678' 2>long.err
status=$?
e2e_check "eight digits: exit status $status, expected 5" [ "$status" -eq 5 ]
e2e_check "eight digits: why: $(cat long.err)" has long.err \
    "kq57-prog: --set 'Address1=12345678': Address1: \"12345678\" is not 1 to 7 digits 0-9, or Disable"
e2e_finish
