#!/bin/bash
# kq57-sim's line model on a real pseudo-terminal: a client sets speed and format as kq57 does,
# sends bytes and times every byte that comes back. Each byte takes its character time at the
# client's speed and stop bits, one after the other, the echo ending one character time after the
# PC's byte; --line decides when the bytes are handed over (wire, fifo, usb:MS, instant) and
# --jitter only delays, in order. Expected times are fixed, in milliseconds after the write.
# Argument: the build directory.
set -u
export LANG=C.UTF-8 LC_ALL=C.UTF-8 TZ=UTC
sim="$(cd "${1:?usage: test_sim_line.sh BUILD_DIR}" && pwd)/kq57-sim"
work="$(mktemp -d /tmp/kq57-sim-line-XXXXXX)"
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

cat >line.py <<'PYEOF'
import os, re, select, signal, subprocess, sys, termios, time

sim = sys.argv[1]
EARLY_MS = 1.0   # the simulator's clock starts after our write: never earlier than this
LATE_MS = 15.0   # wake-up and scheduling delays on a loaded machine; less than half a byte

# 300 bit/s 8N2: 11 bits, 36.667 ms a byte (C). Hand-overs, as C multiples, are written out.
C = 110 / 3
HANDSHAKE = "35"
OPEN_AND_READ = "80 00 00 FF FF AF"  # password 0000 (reply 01 01), then read word 47
OPEN_REPLY = "80 00 00 FF FF 01 01 AF 32 34 A9"

def at(times, text):
    return list(zip(bytes.fromhex(text), times))

CASES = [
    # name, simulator options, [(speed, format, send, [(byte, ms)...])]
    ("wire", ["--line", "wire"], [
        (300, "8N2", HANDSHAKE, at([C, 2 * C], "35 35")),
        (300, "8N2", OPEN_AND_READ, at([n * C for n in range(1, 12)], OPEN_REPLY))]),
    ("default is wire", [], [
        (300, "8N2", HANDSHAKE, at([C, 2 * C], "35 35"))]),
    ("fifo", ["--line", "fifo"], [
        # two bytes, then four quiet characters
        (300, "8N2", HANDSHAKE, at([6 * C] * 2, "35 35")),
        # eight waiting at the 8th byte's end; the last three after four quiet characters
        (300, "8N2", OPEN_AND_READ, at([8 * C] * 8 + [15 * C] * 3, OPEN_REPLY))]),
    ("usb:50", ["--line", "usb:50"], [
        (300, "8N2", HANDSHAKE, at([C + 50] * 2, "35 35")),
        # each packet 50 ms after its first byte, carrying what has ended by then
        (300, "8N2", OPEN_AND_READ,
         at([n * C + 50 for n in (1, 1, 3, 3, 5, 5, 7, 7, 9, 9, 11)], OPEN_REPLY))]),
    ("instant", ["--line", "instant"], [
        (300, "8N2", OPEN_AND_READ[:2], []),  # a byte outside a session: silent but its echo
        (300, "8N2", "00 35", at([0, 0, 0], "00 35 35"))]),
    # The wake-up speed, then the transfer speed: the simulator follows the terminal.
    ("speed change", [], [
        (110, "8N2", "00", at([100], "00")),
        (1200, "8N2", HANDSHAKE, at([55 / 6, 55 / 3], "35 35"))]),
    # Stop bits (a pseudo-terminal keeps speed and stop bits; it always has 8 data bits and no
    # parity): six wake-up bytes, echoes only, of 10 and of 11 bits.
    ("8N1", [], [(110, "8N1", "00" * 6, at([n * 1000 / 11 for n in range(1, 7)], "00" * 6))]),
    ("8N2", [], [(110, "8N2", "00" * 6, at([n * 100 for n in range(1, 7)], "00" * 6))]),
]
# The instant case's first step: 0x80 without a handshake is ignored, only its echo comes.
CASES[4][2][0] = (300, "8N2", "80", at([0], "80"))

SPEEDS = {110: termios.B110, 300: termios.B300, 1200: termios.B1200}
SIZES = {5: termios.CS5, 6: termios.CS6, 7: termios.CS7, 8: termios.CS8}

def set_line(fd, speed, fmt):
    a = termios.tcgetattr(fd)
    a[0] = 0
    a[1] = 0
    a[3] = 0
    cflag = termios.CREAD | termios.CLOCAL | SIZES[int(fmt[0])]
    if fmt[1] in "OE":
        cflag |= termios.PARENB | (termios.PARODD if fmt[1] == "O" else 0)
    if fmt[2] == "2":
        cflag |= termios.CSTOPB
    a[2] = cflag
    a[4] = a[5] = SPEEDS[speed]
    a[6][termios.VMIN] = 0
    a[6][termios.VTIME] = 0
    termios.tcsetattr(fd, termios.TCSANOW, a)

failures = []

def run_case(name, options, steps, jitter_ms=0):
    trace = "trace-%d.txt" % len(failures_seen)
    failures_seen.append(name)
    p = subprocess.Popen([sim, "--trace", trace] + options, stdout=subprocess.PIPE)
    dev = p.stdout.readline().decode().strip()
    fd = os.open(dev, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    got_all = []
    try:
        for speed, fmt, send, expect in steps:
            set_line(fd, speed, fmt)
            last = max([ms for _, ms in expect], default=0) + jitter_ms
            start = time.monotonic()
            os.write(fd, bytes.fromhex(send))
            got = []
            # Read until well after the last expected byte, so that extra bytes show too.
            while time.monotonic() < start + (last + 3 * LATE_MS + 50) / 1000:
                if select.select([fd], [], [], 0.005)[0]:
                    now = time.monotonic()
                    for b in os.read(fd, 256):
                        got.append((b, (now - start) * 1000))
            got_all.append(got)
            where = "%s, %d %s, sent %s" % (name, speed, fmt, send)
            if [b for b, _ in got] != [b for b, _ in expect]:
                failures.append("%s: bytes %s, expected %s" % (
                    where, " ".join("%02X" % b for b, _ in got),
                    " ".join("%02X" % b for b, _ in expect)))
                continue
            for i, ((b, t), (_, want)) in enumerate(zip(got, expect)):
                if not (want - EARLY_MS <= t <= want + jitter_ms + LATE_MS):
                    failures.append("%s: byte %d (%02X) at %.2f ms, expected %.2f ms%s" % (
                        where, i, b, t, want, " + jitter" if jitter_ms else ""))
    finally:
        os.close(fd)
        p.send_signal(signal.SIGTERM)
        p.wait()
    return trace, got_all

failures_seen = []
for name, options, steps in CASES:
    run_case(name, options, steps)

# Jitter: later, never earlier, and in order (the stream itself keeps the order); with 11
# bytes some must be visibly late.
trace, got = run_case("wire with jitter", ["--jitter", "10", "--seed", "7"],
                      CASES[0][2], jitter_ms=10)
lates = [t - n * C for n, (_, t) in enumerate(got[1], 1)] if len(got) > 1 else []
if lates and max(lates) < 2:
    failures.append("jitter 10 ms: no byte more than 2 ms late (%s)" % lates)

# The trace notes the model and the speed, and times every byte at its hand-over: in the
# fifo case the first eight bytes of the second step share one moment.
text = open("trace-2.txt").read()
for want in ("# line fifo", "# line at 300 bit/s 8N2, 36667 us a byte"):
    if want not in text:
        failures.append("fifo trace lacks '%s'" % want)
to_pc = [float(m.group(1)) for m in re.finditer(r"^\s*(\d+\.\d+) <- [0-9A-F]{2}", text, re.M)]
if len(to_pc) != 13 or to_pc[9] - to_pc[2] > 0.001 or to_pc[10] - to_pc[9] < 0.2:
    failures.append("fifo trace times of the bytes to the PC: %s" % to_pc)

for f in failures:
    print("FAIL: " + f)
sys.exit(1 if failures else 0)
PYEOF
python3 line.py "$sim" && echo PASS
