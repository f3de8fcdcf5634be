#!/bin/bash
# A real process swaps kq57.ovl with a foreign file (atomic exchanges, the foreign file in and
# out again, then a pause) all through 300 runs of the real `kq57-state import`: the foreign
# file is never written, replaced or removed, whichever moment of a save a swap lands in, and
# no temporary file is left. Each import either saves (exit 0) or is refused with the state
# file's report (exit 1: it read the foreign file, or the entry changed during its save).
# Argument: the build directory.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
e2e_state_init
cd "$E2E_WORK" || exit 1
"$E2E_BUILD/kq57-state" export p.txt
python3 - "$E2E_BUILD/kq57-state" <<'PY' || e2e_note_failure "the swap race"
import ctypes, os, subprocess, sys, time

tool = sys.argv[1]
libc = ctypes.CDLL(None, use_errno=True)
AT_FDCWD, RENAME_EXCHANGE = -100, 2
FOREIGN = b"FOREIGN, not a state file\n"
TRIES = 300

def exchange():
    return libc.renameat2(AT_FDCWD, b"kq57.ovl", AT_FDCWD, b"foreign.ovl", RENAME_EXCHANGE) == 0

with open("foreign.ovl", "wb") as f:
    f.write(FOREIGN)
if not exchange():
    print("note: no exchanging rename here (%s); not tried" % os.strerror(ctypes.get_errno()))
    sys.exit(0)
exchange()

# The swapper: its own process; holds still while the file "hold" is there (and says so with
# "holding"), ends at "stop". Paced by the clock between swaps, not asleep.
swapper = subprocess.Popen([sys.executable, "-c", r'''
import ctypes, os, time
libc = ctypes.CDLL(None, use_errno=True)
def exchange():
    return libc.renameat2(-100, b"kq57.ovl", -100, b"foreign.ovl", 2) == 0
while not os.path.exists("stop"):
    if os.path.exists("hold"):
        if not os.path.exists("holding"):
            open("holding", "w").close()
        continue
    if os.path.exists("holding"):
        os.unlink("holding")
    if exchange():
        while not exchange():
            pass
    until = time.monotonic() + 0.0002
    while time.monotonic() < until:
        pass
'''])

def wait_for(what, test):
    deadline = time.monotonic() + 30
    while not test():
        if time.monotonic() > deadline:
            sys.exit("timed out waiting for " + what)
        time.sleep(0.001)

def hold():
    open("hold", "w").close()
    wait_for("the swapper to hold", lambda: os.path.exists("holding"))

def release():
    os.unlink("hold")
    wait_for("the swapper to go on", lambda: not os.path.exists("holding"))

def holders_of_foreign():
    names = []
    for name in os.listdir("."):
        if os.path.isfile(name):
            with open(name, "rb") as f:
                if f.read() == FOREIGN:
                    names.append(name)
    return names

hold()
counts = {"saved": 0, "refused": 0, "displaced": 0, "lost": 0}
failures = 0
for i in range(TRIES):
    release()
    run = subprocess.run([tool, "import", "p.txt"], capture_output=True, text=True)
    hold()
    if run.returncode == 0:
        counts["saved"] += 1
    elif run.returncode == 1 and "kq57.ovl" in run.stdout + run.stderr:
        counts["refused"] += 1
    else:
        print("FAIL: try %d: exit status %d: %s%s" % (i, run.returncode, run.stdout, run.stderr))
        failures += 1
    holders = holders_of_foreign()
    if len(holders) != 1:
        counts["lost"] += 1
        print("FAIL: try %d: the foreign file in %s: %s" % (i, holders, sorted(os.listdir("."))))
        break
    left = [n for n in os.listdir(".") if n.endswith(".tmp")]
    if left:
        print("FAIL: try %d: left %s" % (i, left))
        failures += 1
    # A swap between two steps of the save's own exchanges may leave the foreign file under
    # another name (never removed): put back for the next try.
    if holders[0] != "foreign.ovl":
        counts["displaced"] += 1
        if os.path.exists("foreign.ovl"):
            os.rename("foreign.ovl", "aside.ovl")
        os.rename(holders[0], "foreign.ovl")
        if not os.path.exists("kq57.ovl"):
            os.rename("aside.ovl", "kq57.ovl")
open("stop", "w").close()
swapper.wait()
print("%d imports: %s" % (TRIES, counts))
if counts["saved"] == 0:
    print("FAIL: no import saved")
    failures += 1
sys.exit(1 if failures or counts["lost"] else 0)
PY
e2e_finish
