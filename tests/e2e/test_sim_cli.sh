#!/bin/bash
# kq57-sim on a real pseudo-terminal: --help and --version, refused options with what they
# take, a --save path it cannot write, the COMn link (made, refused, replaced, removed only
# while it is the simulator's own), a whole session through the line with a small client, --memory, --save, --trace,
# the fault options, reopening the line, and clean ends on SIGTERM and SIGINT.
# Argument: the build directory.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
sim=$E2E_BUILD/kq57-sim
cd "$E2E_WORK" || exit 1

fail() { e2e_note_failure "$@"; }

# start_sim ARGS...: the simulator in the background; $dev is its device.
start_sim() {
    e2e_sim_start "$@"
    dev=$E2E_SIM_DEV
    [ -c "$dev" ] || fail "printed path '$dev' is not a terminal device"
}

# stop_sim SIGNAL: signals the simulator and checks that it ends with status 0.
stop_sim() {
    e2e_sim_stop "$1"
    local status=$?
    [ "$status" -eq 0 ] ||
        fail "simulator ended with status $status after SIG$1: $(cat "$E2E_SIM_LOG.err")"
}

# The line client: each step "SEND>EXPECT" sends the hex bytes and reads exactly as many bytes
# as EXPECT holds (echoes included) within the time-out, then checks for silence.
cat >client.py <<'EOF'
import os, select, sys, termios, time, tty
dev, steps = sys.argv[1], sys.argv[2:]
fd = os.open(dev, os.O_RDWR | os.O_NOCTTY)
tty.setraw(fd, termios.TCSANOW)  # no flush: stale bytes must show
ok = True
for step in steps:
    send, expect = step.split(">")
    want = bytes.fromhex(expect)
    os.write(fd, bytes.fromhex(send))
    got = b""
    deadline = time.monotonic() + 2.0
    while len(got) < len(want) and time.monotonic() < deadline:
        if select.select([fd], [], [], 0.05)[0]:
            got += os.read(fd, 256)
    if select.select([fd], [], [], 0.1)[0]:
        got += os.read(fd, 256)
    if got != want:
        print("step %s: got '%s'" % (step, got.hex(" ").upper()))
        ok = False
os.close(fd)
sys.exit(0 if ok else 1)
EOF
# client DESCRIPTION STEPS...
client() {
    local what=$1
    shift
    local out
    out="$(python3 client.py "$dev" "$@" 2>&1)" || fail "$what: $out"
}

# The PC's opening with password 0000: wake-up, calibration byte, handshake, password.
open_0000='00000000000000358000 00FFFF>00000000000000 3535 800000FFFF 0101'

# --help lists every option of the table in sim/sim_options.cpp, and no other, and ends at
# once; the manual page describes each of them.
mapfile -t options < <(sed -n 's/^ *{\.name = "\([a-z-]*\)".*/--\1/p' "$source_dir/sim/sim_options.cpp")
[ "${#options[@]}" -gt 0 ] || fail "no option rows found in sim/sim_options.cpp"
out="$("$sim" --help 2>&1)"
status=$?
[ "$status" -eq 0 ] || fail "--help: exit status $status"
listed="$(grep -oE '^  --[a-z-]+' <<<"$out" | sed 's/^  //' | sort)"
[ "$listed" = "$(printf '%s\n' "${options[@]}" | sort)" ] ||
    fail "--help lists '$(echo $listed)', the table '${options[*]}'"
man_options="$(sed -n 's/^\.BI\? \\-\\-\([a-z\\-]*\).*/--\1/p' "$source_dir/man/kq57-sim.1.in" | sed 's/\\-/-/g')"
for option in "${options[@]}"; do
    grep -qx -- "$option" <<<"$man_options" || fail "kq57-sim(1) does not describe $option"
done

# --version prints the program's version and ends at once.
version=$(sed -n 's/^project(kq57 VERSION \([0-9.]*\) .*/\1/p' "$source_dir/CMakeLists.txt")
out="$("$sim" --version 2>&1)"
status=$?
[ "$status" -eq 0 ] && [ "$out" = "kq57-sim $version" ] ||
    fail "--version: status $status, '$out', expected 'kq57-sim $version'"

# Options as getopt_long takes them: an unknown or incomplete one gets exactly its message and
# the hint to --help, with the usage status 2, before anything is created.
e2e_expect_refusals "$sim" "Try 'kq57-sim --help' for more information." <<'EOF'
--bogus|kq57-sim: unrecognized option '--bogus'
-x|kq57-sim: invalid option -- 'x'
--drop-after|kq57-sim: option '--drop-after' requires an argument
--silent=yes|kq57-sim: option '--silent' doesn't allow an argument
EOF

# Bad values, given either way, and words that are no option are refused before anything is
# created, saying what the option takes.
while IFS='|' read -r args message; do
    # shellcheck disable=SC2086
    "$sim" $args >sim.out 2>sim.err && fail "'$args' accepted"
    [ ! -s sim.out ] || fail "'$args' printed a device"
    [ "$(cat sim.err)" = "kq57-sim: $message (see --help)" ] ||
        fail "'$args': message '$(cat sim.err)', expected 'kq57-sim: $message (see --help)'"
done <<'EOF'
--password 12|bad or missing value for --password: 12 (expected four decimal digits)
--password 12a4|bad or missing value for --password: 12a4 (expected four decimal digits)
--link COM3|bad or missing value for --link: COM3 (expected COM1 or COM2)
--bad-sum 64|bad or missing value for --bad-sum: 64 (expected a number from 0 to 63)
--bad-check -1|bad or missing value for --bad-check: -1 (expected a number from 0 to 63)
--late 60001|bad or missing value for --late: 60001 (expected a number from 0 to 60000)
--late x|bad or missing value for --late: x (expected a number from 0 to 60000)
--bad-sum=64|bad or missing value for --bad-sum: 64 (expected a number from 0 to 63)
--memory=|bad or missing value for --memory
-- --silent|unexpected argument --silent
--pager-version 2|bad or missing value for --pager-version: 2 (expected two characters)
--version 24|unexpected argument 24
--reply 01|bad or missing value for --reply: 01 (expected four hex digits)
--line usb:0|bad or missing value for --line: usb:0 (expected wire, fifo, usb:MS with MS from 1 to 1000, or instant)
--line serial|bad or missing value for --line: serial (expected wire, fifo, usb:MS with MS from 1 to 1000, or instant)
--jitter 1001|bad or missing value for --jitter: 1001 (expected a number from 0 to 1000)
--seed -1|bad or missing value for --seed: -1 (expected a number from 0 to 2147483647)
EOF

# A --save path it cannot write is refused at start, before the line and the link exist.
mkdir save-dir
for path in no-such-dir/memory.txt save-dir; do
    "$sim" --link COM1 --save "$path" >sim.out 2>sim.err && fail "--save $path accepted"
    [ ! -s sim.out ] && [ ! -L COM1 ] || fail "--save $path: started anyway"
    grep -q "cannot save memory: $path: " sim.err || fail "--save $path: no reason: $(cat sim.err)"
done
[ -z "$(ls -A save-dir)" ] || fail "the --save check left $(ls -A save-dir)"
rmdir save-dir

# --link: the symlink points at the printed device and goes away with SIGTERM.
start_sim --link COM1
[ "$(readlink COM1)" = "$dev" ] || fail "COM1 -> '$(readlink COM1)', expected $dev"
stop_sim TERM
[ -e COM1 ] || [ -L COM1 ] && fail "COM1 left behind after SIGTERM"

# A second simulator takes the link over; the first leaves it alone at its end, and so does
# the second once the user has pointed the link elsewhere.
start_sim --link COM1
first_pid=$E2E_SIM_PID first_dev=$dev
start_sim --link COM1
[ "$(readlink COM1)" = "$dev" ] || fail "second simulator: COM1 -> '$(readlink COM1)', expected $dev"
second_pid=$E2E_SIM_PID
E2E_SIM_PID=$first_pid
stop_sim TERM
[ "$(readlink COM1)" = "$dev" ] || fail "the first simulator's end took the second one's COM1"
ln -sfn "$first_dev" COM1
E2E_SIM_PID=$second_pid
stop_sim TERM
[ "$(readlink COM1)" = "$first_dev" ] || fail "a simulator removed a COM1 that was not its own"
rm -f COM1

# A regular file called COM1 is never replaced.
echo "not a link" >COM1
"$sim" --link COM1 >sim.out 2>sim.err && fail "--link replaced a regular file"
[ "$(cat COM1)" = "not a link" ] || fail "regular COM1 changed"
grep -q "not a symlink" sim.err || fail "no reason given for refusing COM1: $(cat sim.err)"
rm -f COM1

# A stale symlink is replaced, and removed again at SIGINT.
ln -s /nonexistent/tty COM2
start_sim --link COM2
[ "$(readlink COM2)" = "$dev" ] || fail "stale COM2 not replaced: -> '$(readlink COM2)'"
stop_sim INT
[ ! -L COM2 ] || fail "COM2 left behind after SIGINT"

# A whole session on the built-in memory: opening, read word 47 ("24") with acknowledgement,
# write word 2, read it back, end. Then the saved file holds the written word. The trace and
# the saved memory hold passwords: both are private, also a trace file that was there before.
printf 'an older trace\n' >trace.txt
chmod 644 trace.txt
start_sim --save saved.txt --trace trace.txt
client "session" "$open_0000" \
    'AF>AF 32 34 A9' '00>00' \
    '42 41 42>42 41 42 C5' '82>82 41 42 81' '00>00' \
    'C0>C0'
e2e_wait_until "the save after the session" test -s saved.txt
grep -q '^5AAA 3CC3 4142 ' saved.txt || fail "saved memory lacks word 2 = 4142: $(head -3 saved.txt)"
[ "$(grep -v '^#' saved.txt | sed 's/#.*//' | wc -w)" -eq 64 ] || fail "saved file: not 64 words"

# The line survives the client closing it: a new opening on the same device works.
client "reopened line" "$open_0000" 'C0>C0'

# A user that leaves answers unread (the tool never reads the end byte's echo) leaves no
# stale bytes for the next one: those that came before the close are dropped with it, those
# the line hands over later are not delivered.
python3 -c 'import os, sys; fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY); os.write(fd, b"\x35\xc0"); os.close(fd)' "$dev"
e2e_wait_until "the close of the line" grep -qE "line closed by its last user, [1-9]|line not open: [1-9]" trace.txt
client "after unread answers" '35>35 35'

# A rejected password and a handshake-less 0x80 get FF FF / nothing, as the PC expects.
client "wrong password" '00 35 80 12 34 ED CB>00 35 35 80 12 34 ED CB FF FF' 'AF>AF'
stop_sim TERM

# The trace: both directions, echoes, and the decoded commands, in the order they came.
for text in "-> 35  handshake" "<- 35  echo" "password 0000 accepted" "read word 47 = 0x3234" \
    "acknowledge word 47" "write word 2 = 0x4142" "end of session" "-> 00  wake-up" \
    "password 1234 rejected" "memory saved (end of session)" "memory saved (exit)"; do
    grep -qF -- "$text" trace.txt || fail "trace lacks '$text'"
done
grep -Eq '^ +[0-9]+\.[0-9]{6} <- 01$' trace.txt || fail "trace lacks a timestamped reply byte"
! grep -q 'an older trace' trace.txt || fail "the older trace is still in trace.txt"
for f in trace.txt saved.txt; do
    [ "$(stat -c %a $f)" = 600 ] || fail "$f has mode $(stat -c %a $f), not 600"
done
order="$(grep -oE 'handshake|password 0000 accepted|read word 47|write word 2|end of session' \
    trace.txt | head -5 | tr '\n' ,)"
[ "$order" = "handshake,password 0000 accepted,read word 47,write word 2,end of session," ] ||
    fail "trace order: $order"

# --memory reads what --save wrote; --password, --pager-version and --reply change the opening.
start_sim --memory saved.txt --password 1234 --pager-version 23 --reply 0000
client "memory round trip" \
    '00 35 80 12 34 ED CB>00 35 35 80 12 34 ED CB 00 00' \
    'AF>AF 32 33 AE' '00>00' '82>82 41 42 81' '00>00' 'C0>C0'
stop_sim TERM
# The same with --opt=value, and "--" after the options.
start_sim --memory=saved.txt --password=1234 --pager-version=23 --reply=0000 --
client "memory round trip, --opt=value" \
    '00 35 80 12 34 ED CB>00 35 35 80 12 34 ED CB 00 00' \
    'AF>AF 32 33 AE' '00>00' '82>82 41 42 81' '00>00' 'C0>C0'
stop_sim TERM
# Without --password the password comes from word 28 of the memory file.
sed 's/ 0000 ABCD / 9876 ABCD /' saved.txt >pw.txt
grep -q ' 9876 ABCD ' pw.txt || fail "fixture: word 28 not found in the saved file"
start_sim --memory pw.txt
client "password from word 28" '00 35 80 98 76 67 89>00 35 35 80 98 76 67 89 01 01' 'C0>C0'
stop_sim TERM

# Broken memory files are refused with the reason.
head -n 4 saved.txt >short.txt
printf '# words\nXYZ\n' >bad.txt
for file in short.txt bad.txt missing.txt; do
    "$sim" --memory "$file" >sim.out 2>sim.err && fail "--memory $file accepted"
    grep -q "$file" sim.err || fail "--memory $file: no reason given"
done

# Faults.
start_sim --silent
client "silent" '00 35 80>'
stop_sim TERM
start_sim --no-echo
client "no echo" '00 35>35' '80 00 00 FF FF>01 01' 'AF>32 34 A9'
stop_sim TERM
start_sim --off
client "off" '00 35 80>00 35 80' '00 00 FF FF>00 00 FF FF' 'AF>AF'
stop_sim TERM
start_sim --bad-check 47 --bad-sum 2
client "bad check and sum" "$open_0000" 'AF>AF 32 34 56' '42 20 20>42 20 20 7D' '43 20 20>43 20 20 83'
stop_sim TERM
start_sim --changed-read 3
client "changed read-back" "$open_0000" '43 20 20>43 20 20 83' '83>83 DF DF 83' '00>00' '83>83 20 20 83'
stop_sim TERM
start_sim --drop-after 8
client "drop" '00 00 35 80 00 00 FF>00 00 35 35 80 00 00 FF' 'FF>FF 01 01' 'AF>'
stop_sim TERM

# --late: the echo comes at once, the answer about 300 ms later.
start_sim --late 300 --trace late.txt
cat >late.py <<'EOF'
import os, select, sys, termios, time, tty
fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)
tty.setraw(fd, termios.TCSANOW)  # no flush: stale bytes must show
t0 = time.monotonic()
os.write(fd, b"\x35")
times = []
while len(times) < 2 and time.monotonic() - t0 < 3:
    if select.select([fd], [], [], 0.01)[0]:
        for b in os.read(fd, 16):
            times.append(time.monotonic() - t0)
print("%.3f %.3f" % (times[0], times[1]) if len(times) == 2 else "missing")
EOF
read -r echo_s answer_s <<<"$(python3 late.py "$dev")"
awk -v e="$echo_s" -v a="$answer_s" 'BEGIN { exit !(e < 0.1 && a >= 0.28 && a < 1.0) }' ||
    fail "--late 300: echo at ${echo_s}s, answer at ${answer_s}s"
stop_sim TERM

# A user that took the line for exclusive use and closed it does not lock out the next one
# (only matters without root rights, so as an ordinary user).
mkdir -m 777 excl
chmod 755 "$E2E_ROOT" "$E2E_WORK"
cat >excl/exclusive.py <<'EOF'
import fcntl, os, subprocess, sys, termios, time
sim, trace = sys.argv[1], sys.argv[2]
p = subprocess.Popen([sim, "--trace", trace], stdout=subprocess.PIPE)
dev = p.stdout.readline().decode().strip()
fd = os.open(dev, os.O_RDWR | os.O_NOCTTY)
fcntl.ioctl(fd, termios.TIOCEXCL)
os.close(fd)
deadline = time.monotonic() + 5
while "line closed" not in open(trace).read() and time.monotonic() < deadline:
    time.sleep(0.05)
try:
    os.close(os.open(dev, os.O_RDWR | os.O_NOCTTY))
    print("reopened")
except OSError as e:
    print("reopen failed:", e)
p.terminate()
p.wait()
EOF
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    command -v setpriv >/dev/null && as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
if [ "$(id -u)" -ne 0 ] || [ ${#as_user[@]} -gt 0 ]; then
    # An interpreter an unprivileged user can run (a per-user python shim may not be).
    py=python3
    [ -x /usr/bin/python3 ] && py=/usr/bin/python3
    # A copy of the simulator the user can reach: the build may sit in a private directory.
    cp "$sim" excl/kq57-sim && chmod 755 excl/kq57-sim
    out="$("${as_user[@]}" "$py" excl/exclusive.py excl/kq57-sim excl/trace.txt 2>&1)"
    [ "$out" = "reopened" ] || fail "exclusive use left behind: $out"
else
    echo "note: exclusive-use check skipped (root without setpriv)"
fi

# SIGTERM in the middle of a write burst still saves what was written.
start_sim --save burst.txt --link COM1
client "burst" "$open_0000" '44 12 34>44 12 34 8A'
e2e_sim_stop TERM || fail "SIGTERM after a burst: bad exit status"
grep -q '^5AAA 3CC3 2020 5349 1234 ' burst.txt || fail "burst not saved: $(sed -n 2p burst.txt)"
[ ! -L COM1 ] || fail "COM1 left behind"
ls ./*.tmp.* .COM* >/dev/null 2>&1 && fail "temporary files left behind: $(ls -a)"

e2e_finish
