#!/bin/bash
# kq57-prog.exe under Wine against the Linux kq57-prog on the same cases, each against a
# simulator of its own with the same memory: read, verify (matching, then differing), write
# with --set, a rejected password, check, a missing COM2 for read and check, and usage errors. The exit status, standard output, standard error and the
# files written must be the same, but for what names the platform's device:
# - the port's device: "/dev/pts/N from the COM1 link" on Linux, "\\.\COM1" under Wine, in
#   the port line and in "COMn (DEVICE)";
# - check's lines about the device and its driver (device, driver, adapter, low latency,
#   latency timer; permissions, the dialout group, ModemManager and brltty, which only Linux
#   has, test_win_prog_check.sh), the reason given for
#   the wake-up (its way must be the same), and the measured echo and answer latencies.
# Arguments: the Windows build, the Linux build, the run's Wine directory.
source "$(dirname "$0")/lib_win.sh"
win_setup "$@"
e2e_state_init 9600 # the line time is not what this test is about
cd "$E2E_WORK" || exit 1
missing=$E2E_ROOT/no-adapter

cat >"$E2E_ROOT/normalise.sed" <<'SED'
s#(/dev/pts/[0-9]+|@MISSING@) from the (COM[12]) link#DEVICE#
s#, \\\\\.\\COM[0-9]+#, DEVICE#
s#(COM[0-9]+) \(([^)]*)\)#\1 (DEVICE)#
/^(device|driver|adapter|permissions|dialout group|ModemManager|brltty|also open|not seen|low latency|latency timer|echo latency|answer latency): /d
s#^(wake-up: [^:]*):.*#\1#
SED
sed -i "s#@MISSING@#$missing#" "$E2E_ROOT/normalise.sed"

# The profile every case but the first starts from: the simulator's memory, read on Linux.
e2e_sim_start --link COM1
"$E2E_BUILD/kq57-prog" read -o profile.txt 2>/dev/null || e2e_fail "no profile from the simulator"
e2e_sim_stop
sed 's/^Title Line = .*/Title Line = "OTHER TITLE   "/' profile.txt >other.txt

# Wine's COM1 is the simulator's own COM1 link, which the Linux kq57-prog opens too, so one
# mapping serves every simulator; COM2 leads nowhere on both.
ln -s "$missing" COM2
win_map COM1="$E2E_WORK/COM1" COM2="$missing"

# SIMULATOR_ARGS|ARGS, one case a line (ARGS as the shell reads them).
cases='|read -o a.txt
|verify profile.txt
|verify other.txt
|write profile.txt --set "Title Line=WIN TEST"
--password 1234|read
|check
|read --port COM2
|check --port COM2
|verify
|read --frobnicate'
while IFS='|' read -r sim_args args; do
    for platform in linux windows; do
        rm -f a.txt
        # shellcheck disable=SC2086
        e2e_sim_start --link COM1 --save "mem.$platform" $sim_args
        if [ "$platform" = linux ]; then
            eval "linux_run kq57-prog $args"
            [ ! -e a.txt ] || mv a.txt a.linux
        else
            eval "win_run kq57-prog $args"
            [ ! -e a.txt ] || mv a.txt a.windows
        fi
        e2e_sim_stop
    done
    what="kq57-prog $args${sim_args:+ (simulator $sim_args)}"
    win_same_as_linux "$what" "$(cat "$E2E_ROOT/normalise.sed")"
    if [ -e a.linux ] || [ -e a.windows ]; then
        e2e_check "$what: the profile written differs" cmp -s a.linux <(win_normalise a.windows)
    fi
    rm -f a.linux a.windows
    e2e_check "$what: the pager's memory after it differs" cmp -s mem.linux mem.windows
done <<<"$cases"
e2e_finish
