#!/bin/bash
# kq57-prog against kq57-sim: read gives the pager's profile (mode 0600), write with --set and
# --backup programs and verifies it and keeps what the pager held, verify says it matches; a
# second kq57-prog on the same port says it is busy; a bad profile or --set sends nothing;
# kq57.ovl never changes; the trace holds every byte with its time; the bytes on the line
# are those of the form's F3; in a terminal the progress is a bar with the phase, the words and
# the time left, up to 100 %. Argument: the build directory.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
e2e_state_init 9600 # the line's time is not the subject here
cd "$E2E_WORK" || exit 1
prog() { "$E2E_BUILD/kq57-prog" "$@"; }
state() { "$E2E_BUILD/kq57-state" "$@"; }
has() { grep -qF -- "$2" "$1"; }
ovl_before=$(sha256sum <kq57.ovl)

e2e_sim_start --link COM1 --save mem.txt --trace sim.txt

# read: the simulator's built-in memory as a profile.
prog read -o pager.txt --trace read-trace.txt 2>read.err
status=$?
e2e_check "read exit status $status: $(cat read.err)" [ "$status" -eq 0 ]
e2e_check "read: the pager's title" has pager.txt 'Title Line = "  SIM PAGER   "'
e2e_check "read: the pager's Address1" has pager.txt 'Address1 = 7654321'
e2e_check "read: the pager's password, in clear" has pager.txt 'Password = 0000'
e2e_check "read: profile mode $(stat -c %a pager.txt)" [ "$(stat -c %a pager.txt)" = 600 ]
e2e_check "read: status lines on stderr" has read.err "kq57-prog: Checking Password ..."
# The trace: the wake-up chosen for the port and why (a pseudo-terminal keeps the bytes), then
# every byte both ways with its time, the wake-up zeros first.
e2e_check "trace: the wake-up and why: $(sed -n 2p read-trace.txt)" \
    grep -qE '^ +0\.[0-9]{6} COM1 wake-up: bytes at 110 bit/s: a pseudo-terminal \(its peer follows the speed\)$' \
    <(sed -n 2p read-trace.txt)
e2e_check "trace: first byte out is a zero: $(sed -n 3p read-trace.txt)" \
    grep -qE '^ +0\.[0-9]{6} COM1 out 00$' <(sed -n 3p read-trace.txt)
trace_bad=$(grep -vcE '^( +[0-9]+\.[0-9]{6} COM1 ((out|in ) [0-9A-F]{2}|wake-up: .+)|#.*)$' read-trace.txt)
e2e_check "trace: $trace_bad malformed lines" [ "$trace_bad" -eq 0 ]
# The simulator sees the wake-up's speed on its pseudo-terminal.
e2e_check "sim trace: the wake-up's speed" \
    grep -qE "# line at 110 bit/s 8N2, 100000 us a byte: the wake-up's speed$" sim.txt
# Each byte sent comes back as its echo: as many in as out, plus the pager's answers.
outs=$(grep -c ' out ' read-trace.txt)
ins=$(grep -c ' in  ' read-trace.txt)
e2e_check "trace: $outs bytes out, $ins in" [ "$outs" -gt 70 ] && [ "$ins" -gt "$outs" ]

# verify: the pager matches its own profile.
prog verify pager.txt 2>verify.err >verify.out
status=$?
e2e_check "verify exit status $status: $(cat verify.err)" [ "$status" -eq 0 ]
e2e_check "verify: nothing listed" [ ! -s verify.out ]

# write with --set and --backup.
prog write pager.txt --set 'Address1=1000001' --set 'LCD Row Mapping=Normal' \
    --set 'Title Line="  CLONED  "' --backup held.txt 2>write.err
status=$?
e2e_check "write exit status $status: $(cat write.err)" [ "$status" -eq 0 ]
e2e_check "write: verified" has write.err "kq57-prog: wrote and verified the pager"
e2e_check "backup mode $(stat -c %a held.txt)" [ "$(stat -c %a held.txt)" = 600 ]
state diff pager.txt held.txt >backup.diff
e2e_check "backup is what the pager held: $(cat backup.diff)" [ $? -eq 0 ]
# Address1 = words 16 and 17 of the simulator's memory.
e2e_check "pager memory holds Address1 1000001: $(sed -n 4p mem.txt)" \
    grep -q '^0100 0001 ' <(sed -n 4p mem.txt)
prog read -o after.txt 2>/dev/null
state diff held.txt after.txt >after.diff
status=$?
e2e_check "diff exit status $status" [ "$status" -eq 1 ]
e2e_check "diff lists the three fields: $(cat after.diff)" [ "$(cat after.diff)" = \
    'Title Line: "  SIM PAGER   " -> "  CLONED      "
Address1: 7654321 -> 1000001
LCD  Row   Mapping: Turned -> Normal' ]

# Two on the same port: the second says busy and leaves the first alone.
prog read -o first.txt 2>first.err &
first=$!
e2e_wait_until "the first kq57-prog on the line" has first.err "Checking Password"
prog read -o second.txt 2>second.err
status=$?
e2e_check "second on COM1: exit status $status" [ "$status" -eq 6 ]
e2e_check "second on COM1: busy: $(cat second.err)" has second.err "is in use by another program"
e2e_check "second on COM1: no output file" [ ! -e second.txt ]
wait "$first"
status=$?
e2e_check "first on COM1: exit status $status: $(cat first.err)" [ "$status" -eq 0 ]

# A bad profile or --set value: exit 5, FILE:LINE, and not a byte on the line.
lines_before=$(wc -l <sim.txt)
sed 's/^Baud Rate = .*/Baud Rate = 9600 bps/' pager.txt >bad.txt
prog write bad.txt 2>bad.err
status=$?
e2e_check "bad profile: exit status $status" [ "$status" -eq 5 ]
e2e_check "bad profile: where and what: $(cat bad.err)" has bad.err \
    'kq57-prog: bad.txt:12: Baud Rate: "9600 bps" is not one of its options: 2400 bps, 512  bps, 1200 bps'
prog write pager.txt --set 'Address2=12345678' 2>badset.err
status=$?
e2e_check "bad --set: exit status $status: $(cat badset.err)" [ "$status" -eq 5 ]
e2e_check "bad input: nothing on the line" [ "$(wc -l <sim.txt)" -eq "$lines_before" ]
prog frobnicate 2>/dev/null
status=$?
e2e_check "unknown command: exit status $status" [ "$status" -eq 64 ]

e2e_check "kq57.ovl never changes" [ "$(sha256sum <kq57.ovl)" = "$ovl_before" ]
e2e_sim_stop

# The same bytes on the line as the form's F3: kq57 writes the image of kq57.ovl into one
# simulator, kq57-prog the profile exported from that file into another.
# Each direction on its own: how the two interleave depends on the moment of each byte.
line_bytes() { awk -v way="$2" '$2 == way { print $3 }' "$1"; }
e2e_sim_start --link COM1 --trace form.txt
e2e_start kq57
e2e_wait_for "Esc: quit"
e2e_send F3
e2e_wait_status "  Write Pager OK !  "
e2e_send Escape
e2e_wait_exit
e2e_sim_stop
state export form-image.txt
e2e_sim_start --link COM1 --trace prog.txt
prog write form-image.txt 2>prog.err
status=$?
e2e_check "write of the form's image: exit status $status: $(cat prog.err)" [ "$status" -eq 0 ]
e2e_sim_stop
for way in '->' '<-'; do
    e2e_check "kq57-prog's bytes $way are those of the form's F3 ($(line_bytes form.txt "$way" | wc -l) bytes)
$(diff <(line_bytes form.txt "$way") <(line_bytes prog.txt "$way") | head)" \
        cmp -s <(line_bytes form.txt "$way") <(line_bytes prog.txt "$way")
done

# In a terminal the progress is a bar on stderr: the phase, the words, 100 % at the end (the
# time left on the way: test_prog_signals, over a line slow enough to look at it).
e2e_sim_start --link COM1
e2e_start kq57-prog read -o bar.txt
e2e_wait_for "kq57-prog: read the pager"
e2e_check "progress bar in the terminal: $(e2e_screen | grep -F '%')" \
    e2e_screen_has "kq57-prog: reading   [$(printf '#%.0s' $(seq 24))] 100% word 34 of 34"
e2e_wait_exit
e2e_check "read in a terminal: exit status $E2E_STATUS" [ "$E2E_STATUS" -eq 0 ]
# A write: the words written, then the read-back as its own phase, each to 100 %.
e2e_start kq57-prog write bar.txt
e2e_wait_for "kq57-prog: wrote and verified the pager"
full="[$(printf '#%.0s' $(seq 24))] 100% word 34 of 34"
e2e_check "write in a terminal: the words written: $(e2e_screen | grep -F '%')" \
    e2e_screen_has "kq57-prog: writing   $full"
e2e_check "write in a terminal: the read-back: $(e2e_screen | grep -F '%')" \
    e2e_screen_has "kq57-prog: verifying $full"
e2e_wait_exit
e2e_check "write in a terminal: exit status $E2E_STATUS" [ "$E2E_STATUS" -eq 0 ]
e2e_finish
