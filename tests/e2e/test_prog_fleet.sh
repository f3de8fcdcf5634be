#!/bin/bash
# The README's examples, taken from the README itself: its complete profile is the built-in
# default image; the backup and the clone from COM1 to COM2 work against two kq57-sim; the
# fleet script programs three kq57-sim at once with consecutive addresses, keeps a backup of
# each and logs each outcome; with two of five ports missing it counts them, says so and
# exits 1. Argument: the build directory.
source "$(dirname "$0")/lib.sh"
root=$(cd "$(dirname "$0")/../.." && pwd)
e2e_setup "$1"
e2e_state_init 9600 # the line's time is not the subject here
cd "$E2E_WORK" || exit 1
export PATH="$E2E_BUILD:$PATH"
has() { grep -qF -- "$2" "$1"; }

# The code block behind "<!-- example: NAME -->" in the README.
example() {
    awk -v marker="<!-- example: $1 -->" '
        $0 == marker { found = 1; next }
        found && /^```/ { if (inside) exit; inside = 1; next }
        inside { print }' "$root/README.md"
}

example profile.txt >profile.txt
e2e_check "README has the profile example" [ -s profile.txt ]
kq57-state diff profile.txt kq57.ovl >example.diff 2>&1
e2e_check "README's profile is the default image: $(cat example.diff)" [ $? -eq 0 ]

# Backup and clone.
e2e_sim_start --link COM1
e2e_sim_start --link COM2
example backup-and-clone >clone.sh
e2e_check "README has the backup and clone example" [ -s clone.sh ]
bash -e clone.sh 2>clone.err
e2e_check "backup and clone: exit status $?: $(cat clone.err)" [ $? -eq 0 ]
e2e_check "backup mode $(stat -c %a backup.txt)" [ "$(stat -c %a backup.txt)" = 600 ]
kq57-prog read --port COM2 -o com2-after.txt 2>/dev/null
kq57-state diff backup.txt com2-after.txt >clone.diff
e2e_check "the clone differs from the original in Address1 only: $(cat clone.diff)" \
    [ "$(cat clone.diff)" = "Address1: 7654321 -> 0000042" ]
kq57-state diff backup.txt com2-before.txt >/dev/null
e2e_check "COM2's pager held the simulator's memory before" [ $? -eq 0 ]
e2e_sim_end_all

# The fleet: three simulators, each on its own pseudo-terminal.
devices=()
for i in 1 2 3; do
    e2e_sim_start --save "mem$i.txt"
    devices+=("$E2E_SIM_DEV")
done
example fleet.sh >fleet.sh
chmod +x fleet.sh
start=$(e2e_millis)
./fleet.sh profile.txt 1000001 "${devices[@]}" 2>fleet.err
status=$?
took=$(($(e2e_millis) - start))
e2e_check "fleet of three: exit status $status: $(cat fleet.err)" [ "$status" -eq 0 ]
e2e_check "fleet of three: nothing said about failures: $(cat fleet.err)" [ ! -s fleet.err ]
echo "fleet of three pagers programmed in $took ms"
e2e_check "fleet.log has three lines: $(cat fleet.log)" [ "$(grep -c . fleet.log)" -eq 3 ]
for i in 1 2 3; do
    device=${devices[$((i - 1))]}
    e2e_check "fleet: $device logged ok" \
        grep -qE "^[0-9-]+ [0-9:]+ $device Address1=100000$i exit 0 ok\$" fleet.log
    # Address1 is words 16 and 17 of the pager's memory (fourth line of the file).
    e2e_check "fleet: pager $i holds Address1 100000$i: $(sed -n 4p "mem$i.txt")" \
        grep -q "^0100 000$i " <(sed -n 4p "mem$i.txt")
    e2e_check "fleet: backup of pager $i" has "backup-100000$i.txt" 'Address1 = 7654321'
    e2e_check "fleet: backup mode" [ "$(stat -c %a "backup-100000$i.txt")" = 600 ]
done

# Two of five ports missing: those two are counted, said, and the script fails.
rm -f fleet.log
./fleet.sh profile.txt 2000001 "${devices[0]}" "$E2E_WORK/no-such-port" "${devices[1]}" \
    "$E2E_WORK/no-such-port-either" "${devices[2]}" 2>fleet.err
status=$?
e2e_check "fleet with 2 of 5 failing: exit status $status" [ "$status" -eq 1 ]
e2e_check "fleet with 2 of 5 failing: said so: $(cat fleet.err)" \
    [ "$(cat fleet.err)" = "fleet.sh: 2 of 5 pagers failed; see fleet.log" ]
e2e_check "fleet with 2 of 5 failing: two failures logged: $(cat fleet.log)" \
    [ "$(grep -c 'exit 6 failed, see prog-' fleet.log)" -eq 2 ]
e2e_check "fleet with 2 of 5 failing: three programmed: $(cat fleet.log)" \
    [ "$(grep -c ' exit 0 ok$' fleet.log)" -eq 3 ]
e2e_finish
