#!/usr/bin/env python3
"""kq57-bench: how close kq57 comes to the line's limit, and what it costs while it waits.

Runs the real kq57 on a pseudo-terminal owned by this script (so every byte written to the
terminal is counted and time-stamped) against kq57-sim on a second pseudo-terminal linked as
COM1, at the settings of a fresh state file (1200 bit/s, 8 data bits, no parity, 2 stop bits).

Measured:
  start-up   spawn of kq57 until the terminal shows the complete main screen (every cell and
             the cursor as on the settled idle screen, clock cells aside); also until the clock
             first shows, which comes after the 0.5 s DTR train
  idle       10 s without keys: kq57's CPU time as a share of the wall time, and the bytes
             written to the terminal per second
  F2, F3     five of each over every line model of the simulator (--line wire, usb:1,
             usb:16, fifo): wall time from the key to the cleared status line after the OK
             message, the protocol minimum on an ideal line for the bytes that crossed the line
             (from the simulator's trace), their ratio, kq57's CPU share and its peak resident
             memory

Protocol minimum: see bench/README.md (also printed by --formula).
"""

import argparse
import os
import pty
import re
import select
import signal
import struct
import subprocess
import sys
import tempfile
import time
import fcntl
import termios

FORMULA = """\
Protocol minimum of one command, computed by walking the simulator's trace of the command's
bytes in order on a clock that starts at the moment the key was written (time of day, so that
tick boundaries fall where kq57 sees them):

  T   wire time of one byte at the line speed: (1 start + data + parity + stop bits) / bit/s
      (8N2 at 1200 bit/s: 11 bits, 9.167 ms)
  T0  wire time of one byte at the wake-up speed (divisor 1047, 110 bit/s): 99.97 ms
  C   the calibration count as time: the time the calibration's zero byte waits in THR. The
      calibration at start-up finds the transmitter idle (C = 0); after a wake-up it waits for
      the last wake-up byte, shifted entirely at the line speed (C = T)
  tick3(t)  end of a wait of three ticks begun at t: the third change of the PC timer tick
      (18.2 Hz) after t, i.e. the start of tick index(t) + 3

  pause(t): the pause of 3*C before a PC byte counts from when the line last carried a byte
      (q: the end of the last byte either way, which on an ideal line is when the program read
      it), so the byte leaves at max(t, q + 3*C): right after a silence (a tick wait, a new
      session) there is nothing left to wait; between echo and next byte it is the whole 3*C

  session start (the 6 wake-up zeros at 110 bit/s and the calibration zero):
        pause(t) + 4*T0 + 2*T, then C = T; the calibration zero ends on the line T later
        (the first zero goes out after the pause, bytes 3..6 wait for THR behind the slow
        bytes, the speed change makes the 5th byte last T, the calibration waits T for the 6th)
  handshake byte 0x35:   t = tick3(t), then pause(t) + T (pause, byte, its echo read)
      In the first handshake of a session the calibration zero's echo, which arrives T after
      the calibration, still waits in the receiver when 0x35 goes out: it is read as the echo,
      the echo of 0x35 as the answer, and the pager's own answer is not waited for (it is
      dropped after the second tick wait). That handshake's answer byte therefore costs 0.
  any other PC byte:     pause(t) + T (pause, its wire time, its echo read as it ends)
  end-of-session 0xC0:   pause(t) (the byte is put into THR; its echo is not awaited)
  each pager byte that is not an echo: T (answers follow the echo back to back)
  after the handshake's answer:  t = tick3(t)
  the OK message:        1 s

Not counted: the 0.5 s DTR train (it runs once as the editor starts, not in a command), the
terminal output, the state file save of F3, and all processing: that is overhead.
The wall time runs from the key to the moment the status line is cleared after the message.
"""

# Line models and the worst F3 ratio each may reach; F2 is judged against the same.
LINE_TARGETS = {'wire': 1.05, 'usb:1': 1.05, 'usb:16': 1.25, 'fifo': 1.6}
DEFAULT_LINES = 'wire,usb:1,usb:16,fifo'

ROW_STATUS = 22
CLOCK_ROW = 7
CLOCK_COLS = range(60, 72)  # frame column 8 + 52: "=[hh:mm:ss]=" or "[yyyy-mm-dd]"


# ----------------------------------------------------------------------------------------
# A small terminal emulator: enough of tmux-256color's output (what ncurses sends) to know
# what the screen shows.

class Screen:
    def __init__(self, cols=80, rows=25):
        self.cols, self.rows = cols, rows
        self.attr = (39, 49)
        self.cells = [[(' ', self.attr)] * cols for _ in range(rows)]
        self.x = self.y = 0
        self.top, self.bottom = 0, rows - 1
        self.pending = b''
        self.unknown = set()
        self.decoder_buf = b''

    def clone_cells(self):
        return [row[:] for row in self.cells]

    def row_text(self, row):  # 1-based
        return ''.join(c for c, _ in self.cells[row - 1])

    def _scroll_up(self, n=1):
        for _ in range(n):
            del self.cells[self.top]
            self.cells.insert(self.bottom, [(' ', self.attr)] * self.cols)

    def _scroll_down(self, n=1):
        for _ in range(n):
            del self.cells[self.bottom]
            self.cells.insert(self.top, [(' ', self.attr)] * self.cols)

    def _put(self, ch):
        if self.x >= self.cols:
            self.x = 0
            self._linefeed()
        self.cells[self.y][self.x] = (ch, self.attr)
        self.x += 1

    def _linefeed(self):
        if self.y == self.bottom:
            self._scroll_up()
        elif self.y < self.rows - 1:
            self.y += 1

    def _sgr(self, params):
        fg, bg = self.attr
        if not params:
            params = [0]
        i = 0
        while i < len(params):
            p = params[i]
            if p == 0:
                fg, bg = 39, 49
            elif 30 <= p <= 37 or 90 <= p <= 97 or p == 39:
                fg = p
            elif 40 <= p <= 47 or 100 <= p <= 107 or p == 49:
                bg = p
            elif p in (38, 48) and i + 2 < len(params) and params[i + 1] == 5:
                if p == 38:
                    fg = 1000 + params[i + 2]
                else:
                    bg = 1000 + params[i + 2]
                i += 2
            # bold, reverse and the like do not occur in colour mode; ignore them
            i += 1
        self.attr = (fg, bg)

    def _csi(self, private, params, final):
        n = params[0] if params and params[0] else 1
        if private:
            return  # modes (?1049h, ?25h ...)
        if final == 'H' or final == 'f':
            r = (params[0] if len(params) > 0 and params[0] else 1)
            c = (params[1] if len(params) > 1 and params[1] else 1)
            self.y, self.x = min(r, self.rows) - 1, min(c, self.cols) - 1
        elif final == 'G':
            self.x = min(n, self.cols) - 1
        elif final == 'd':
            self.y = min(n, self.rows) - 1
        elif final == 'A':
            self.y = max(0, self.y - n)
        elif final == 'B':
            self.y = min(self.rows - 1, self.y + n)
        elif final == 'C':
            self.x = min(self.cols - 1, self.x + n)
        elif final == 'D':
            self.x = max(0, self.x - n)
        elif final == 'K':
            mode = params[0] if params else 0
            row = self.cells[self.y]
            blank = (' ', self.attr)
            if mode == 0:
                for c in range(min(self.x, self.cols), self.cols):
                    row[c] = blank
            elif mode == 1:
                for c in range(0, min(self.x + 1, self.cols)):
                    row[c] = blank
            else:
                for c in range(self.cols):
                    row[c] = blank
        elif final == 'J':
            mode = params[0] if params else 0
            blank = (' ', self.attr)
            if mode == 0:
                self._csi('', [0], 'K')
                for r in range(self.y + 1, self.rows):
                    self.cells[r] = [blank] * self.cols
            elif mode == 1:
                self._csi('', [1], 'K')
                for r in range(0, self.y):
                    self.cells[r] = [blank] * self.cols
            else:
                self.cells = [[blank] * self.cols for _ in range(self.rows)]
        elif final == 'm':
            self._sgr(params)
        elif final == 'r':
            t = (params[0] if len(params) > 0 and params[0] else 1)
            b = (params[1] if len(params) > 1 and params[1] else self.rows)
            self.top, self.bottom = t - 1, b - 1
            self.x = self.y = 0
        elif final == 'P':
            row = self.cells[self.y]
            del row[self.x:self.x + n]
            row.extend([(' ', self.attr)] * (self.cols - len(row)))
        elif final == '@':
            row = self.cells[self.y]
            for _ in range(n):
                row.insert(self.x, (' ', self.attr))
            del row[self.cols:]
        elif final == 'L':
            for _ in range(n):
                del self.cells[self.bottom]
                self.cells.insert(self.y, [(' ', self.attr)] * self.cols)
        elif final == 'M':
            for _ in range(n):
                del self.cells[self.y]
                self.cells.insert(self.bottom, [(' ', self.attr)] * self.cols)
        elif final == 'S':
            self._scroll_up(n)
        elif final == 'T':
            self._scroll_down(n)
        elif final in 'hlZn':
            pass
        else:
            self.unknown.add('CSI ' + final)

    def feed(self, data):
        data = self.pending + data
        self.pending = b''
        i = 0
        n = len(data)
        while i < n:
            b = data[i]
            if b == 0x1B:
                if i + 1 >= n:
                    self.pending = data[i:]
                    return
                nxt = data[i + 1]
                if nxt == ord('['):
                    j = i + 2
                    while j < n and not (0x40 <= data[j] <= 0x7E):
                        j += 1
                    if j >= n:
                        self.pending = data[i:]
                        return
                    body = data[i + 2:j].decode('ascii', 'replace')
                    private = ''
                    if body and body[0] in '?>=<':
                        private, body = body[0], body[1:]
                    params = [int(p) if p.isdigit() else 0 for p in body.split(';')] if body else []
                    self._csi(private, params, chr(data[j]))
                    i = j + 1
                    continue
                if nxt in (ord('('), ord(')'), ord('*'), ord('+')):
                    if i + 2 >= n:
                        self.pending = data[i:]
                        return
                    i += 3
                    continue
                if nxt == ord('M'):
                    if self.y == self.top:
                        self._scroll_down()
                    elif self.y > 0:
                        self.y -= 1
                elif nxt == ord('E'):
                    self.x = 0
                    self._linefeed()
                elif nxt in (ord('='), ord('>'), ord('7'), ord('8'), ord('H')):
                    pass
                else:
                    self.unknown.add('ESC ' + chr(nxt))
                i += 2
                continue
            if b < 0x20:
                if b == 0x0D:
                    self.x = 0
                elif b == 0x0A:
                    self._linefeed()
                elif b == 0x08:
                    if self.x > 0:
                        self.x -= 1
                elif b == 0x09:
                    self.x = min(self.cols - 1, (self.x // 8 + 1) * 8)
                # BEL, SI, SO: nothing on the screen
                i += 1
                continue
            if b < 0x80:
                self._put(chr(b))
                i += 1
                continue
            # UTF-8 sequence
            length = 2 if b >= 0xC0 and b < 0xE0 else 3 if b < 0xF0 else 4
            if i + length > n:
                self.pending = data[i:]
                return
            self._put(data[i:i + length].decode('utf-8', 'replace'))
            i += length


# ----------------------------------------------------------------------------------------
# Process figures from /proc.

def proc_cpu(pid):
    """(utime+stime in seconds from /proc/PID/stat, on-CPU seconds from schedstat)."""
    with open(f'/proc/{pid}/stat') as f:
        fields = f.read().rsplit(')', 1)[1].split()
    hz = os.sysconf('SC_CLK_TCK')
    ticks = int(fields[11]) + int(fields[12])  # utime, stime (fields 14 and 15)
    try:
        with open(f'/proc/{pid}/schedstat') as f:
            ns = int(f.read().split()[0])
    except OSError:
        ns = None
    return ticks / hz, (ns / 1e9 if ns is not None else None)


def proc_status(pid, key):
    with open(f'/proc/{pid}/status') as f:
        for line in f:
            if line.startswith(key + ':'):
                return int(line.split()[1])  # kB
    return None


# ----------------------------------------------------------------------------------------
# kq57 on a pseudo-terminal that we own.

def tod_micros():
    """Microseconds since midnight, UTC (kq57 runs with TZ=UTC)."""
    return (time.time_ns() // 1000) % (86400 * 1000000)


class Terminal:
    def __init__(self, argv, cwd, env):
        self.master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack('HHHH', 25, 80, 0, 0))
        self.spawn_mono = time.monotonic()
        self.proc = subprocess.Popen(argv, cwd=cwd, env=env, stdin=slave, stdout=slave,
                                     stderr=slave, start_new_session=True)
        os.close(slave)
        self.screen = Screen()
        self.chunks = []  # (monotonic, bytes)
        self.bytes_total = 0
        self.closed = False

    def pump(self, until, condition=None):
        """Reads output until the monotonic deadline or until condition() holds after a
        chunk. Returns the time of the chunk that met the condition, or None."""
        while True:
            if condition is not None and condition():
                return time.monotonic()
            left = until - time.monotonic()
            if left <= 0 or self.closed:
                return None
            r, _, _ = select.select([self.master], [], [], left)
            if not r:
                continue
            now = time.monotonic()
            try:
                data = os.read(self.master, 65536)
            except OSError:
                self.closed = True
                return None
            if not data:
                self.closed = True
                return None
            self.chunks.append((now, data))
            self.bytes_total += len(data)
            self.screen.feed(data)
            if condition is not None and condition():
                return now

    def send(self, data):
        os.write(self.master, data)

    def close(self):
        try:
            os.close(self.master)
        except OSError:
            pass


def settled_screen_matches(reference, screen, ref_cursor):
    if (screen.y, screen.x) != ref_cursor:
        return False
    for r in range(25):
        a, b = reference[r], screen.cells[r]
        if r == CLOCK_ROW - 1:
            for c in range(80):
                if (c + 1) not in CLOCK_COLS and a[c] != b[c]:
                    return False
        elif a != b:
            return False
    return True


# ----------------------------------------------------------------------------------------
# The simulator's trace.

TRACE_LINE = re.compile(r'^\s*(\d+)\.(\d+) (->|<-) ([0-9A-F]{2})(?:  (.*))?$')


def read_trace(path, offset):
    with open(path) as f:
        f.seek(offset)
        text = f.read()
        end = f.tell()
    events = []
    for line in text.splitlines():
        m = TRACE_LINE.match(line)
        if not m:
            continue
        t = int(m.group(1)) + int(m.group(2)) / 1e6
        events.append((t, m.group(3) == '->', int(m.group(4), 16), m.group(5) or ''))
    return events, end


def byte_micros(bits_per_second, data_bits=8, parity=False, stop_bits=2):
    bits = 1 + data_bits + (1 if parity else 0) + stop_bits
    return bits * 1e6 / bits_per_second


TICK_NUM = 65536 * 1000000
TICK_DEN = 1193180


def tick_start(n):
    return -(-(n * TICK_NUM) // TICK_DEN)


def tick_index(us):
    return int(us) * TICK_DEN // TICK_NUM


def tick3(us):
    return tick_start(tick_index(us) + 3)


class Minimum:
    """Walks the trace of one command; see FORMULA."""

    def __init__(self, T, T0):
        self.T, self.T0 = T, T0
        self.C = 0.0  # the start-up calibration finds the transmitter idle
        self.quiet = None  # when the line last carried a byte (None: long before the key)

    def pause(self, t):
        if self.quiet is None:
            return t
        return max(t, self.quiet + 3 * self.C)

    def walk(self, start_tod, events):
        T, T0 = self.T, self.T0
        t = float(start_tod)
        counts = {'sent': 0, 'received': 0, 'answers': 0, 'handshakes': 0, 'sessions': 0,
                  'tick_waits': 0}
        wake = 0
        after_handshake = False
        stale = False  # the calibration's echo waits in the receiver
        skip_answer = False
        self.marks = []  # (predicted time of day the byte enters the shifter, trace time, note)
        for when, to_pager, byte, note in events:
            if to_pager:
                counts['sent'] += 1
                if note.startswith('wake-up'):
                    if wake == 0:
                        t = self.pause(t)
                        self.marks.append((t, when, 'wake-up'))
                    wake += 1
                    if wake == 7:
                        t += 4 * T0 + 2 * T
                        self.C = T
                        self.quiet = t + T  # the calibration zero's end
                        wake = 0
                        counts['sessions'] += 1
                        stale = True
                    continue
                if note.startswith('handshake'):
                    t = tick3(t)
                    counts['tick_waits'] += 1
                    counts['handshakes'] += 1
                    t = self.pause(t)
                    self.marks.append((t, when, f'{byte:02X} {note}'))
                    t += T
                    self.quiet = t
                    if stale:
                        # The calibration's echo was taken as this byte's echo, so this
                        # byte's own echo is the answer; the pager's answer is not awaited.
                        t = tick3(t)
                        counts['tick_waits'] += 1
                        stale = False
                        skip_answer = True
                    else:
                        after_handshake = True
                    continue
                t = self.pause(t)
                self.marks.append((t, when, f'{byte:02X} {note}'))
                if note.startswith('end of session'):
                    self.quiet = t + T
                    continue
                t += T
                self.quiet = t
            else:
                counts['received'] += 1
                if note == 'echo':
                    continue
                counts['answers'] += 1
                if skip_answer:
                    skip_answer = False
                    continue
                t += T
                self.quiet = t
                if after_handshake:
                    t = tick3(t)
                    counts['tick_waits'] += 1
                    after_handshake = False
        if wake != 0:
            counts['incomplete_wakeup'] = wake
        t += 1e6  # the OK message
        return (t - start_tod) / 1e6, counts


def explain(marks, key_tod, wall, mins):
    """Lag of every PC byte behind its place on the minimum's timeline, taking the first
    byte's lag as the start (trace times and the time of day have different origins)."""
    if not marks:
        return
    p0, a0 = marks[0][0], marks[0][1]
    lags = [((a - a0) * 1e3 - (p - p0) / 1e3, note) for p, a, note in marks]
    steps = sorted(((lags[i][0] - lags[i - 1][0], i) for i in range(1, len(lags))), reverse=True)
    print(f'       first byte {(p0 - key_tod) / 1e3:.2f} ms after the key on the minimum; lag at '
          f'the last byte {lags[-1][0]:+.2f} ms, lowest {min(l for l, _ in lags):+.2f} ms, '
          f'rest of the overhead {(wall - mins) * 1e3 - lags[-1][0]:+.2f} ms')
    for step, i in steps[:5]:
        print(f'       {step:+7.2f} ms before byte {i} ({lags[i][1]}), after {lags[i - 1][1]}')


# ----------------------------------------------------------------------------------------

def fmt_pct(x):
    return f'{100 * x:6.2f}%'


def transfers(kq, pid, trace, line, args, key, all_results, T, T0):
    """F2 and F3 runs over one line model; (failures, runs that beat the minimum)."""
    failures = beaten = 0
    minimum = Minimum(T, T0)
    _, trace_offset = read_trace(trace, 0)
    results = {'F2': [], 'F3': []}
    ok_text = {'F2': 'Read Pager OK !', 'F3': 'Write Pager OK !'}
    for cmd, keyname in (('F2', 'kf2'), ('F3', 'kf3')):
        print()
        print(f'{cmd} ({"read" if cmd == "F2" else "write and verify"}) over the line {line}')
        print('  run   wall s   min s   ratio    CPU stat  CPU sched   VmHWM    bytes '
              'sent/recv  handshakes')
        for run in range(args.runs):
            kq.pump(time.monotonic() + 0.3)  # let the idle screen settle
            _, trace_offset = read_trace(trace, trace_offset)
            c0 = proc_cpu(pid)
            t_key_mono = time.monotonic()
            t_key_tod = tod_micros()
            kq.send(key[keyname])
            status = lambda: kq.screen.row_text(ROW_STATUS)
            got_ok = kq.pump(time.monotonic() + 60,
                             lambda: ok_text[cmd] in status() or 'error' in status()
                             or 'Can not' in status() or 'failure' in status())
            if got_ok is None or ok_text[cmd] not in status():
                print(f'  {run + 1}: failed: "{status().strip()}"')
                failures += 1
                kq.pump(time.monotonic() + 3, lambda: not status().strip())
                _, trace_offset = read_trace(trace, trace_offset)
                continue
            t_end = kq.pump(time.monotonic() + 5, lambda: not status().strip())
            c1 = proc_cpu(pid)
            hwm = proc_status(pid, 'VmHWM')
            if t_end is None:
                print(f'  {run + 1}: the status line was not cleared')
                failures += 1
                continue
            kq.pump(time.monotonic() + 0.1)  # the trace has the last bytes by now
            events, trace_offset = read_trace(trace, trace_offset)
            wall = t_end - t_key_mono
            mins, counts = minimum.walk(t_key_tod, events)
            cpu_stat = (c1[0] - c0[0]) / wall
            cpu_sched = (c1[1] - c0[1]) / wall if c0[1] is not None else None
            results[cmd].append((wall, mins, wall / mins, cpu_stat, cpu_sched, hwm))
            if wall < mins - 0.005:
                print(f'  {run + 1}: finished {1000 * (mins - wall):.1f} ms before the '
                      'minimum: a wait was shorter than the protocol\'s (a short calibration '
                      'count shortens every pause; --explain shows where)')
                beaten += 1
            print(f'  {run + 1:3d}  {wall:7.3f}  {mins:7.3f}  {wall / mins:6.4f}  '
                  f'{fmt_pct(cpu_stat)}  {fmt_pct(cpu_sched)}  {hwm / 1024:5.2f} MiB  '
                  f'{counts["sent"]:4d}/{counts["received"]:<4d}      '
                  f'{counts["handshakes"]}')
            if args.explain:
                explain(minimum.marks, t_key_tod, wall, mins)
            if 'incomplete_wakeup' in counts:
                print('       (a wake-up in the trace was incomplete)')

    all_results[line] = results
    return failures, beaten


def main():
    ap = argparse.ArgumentParser(description='kq57 transfer, idle and start-up benchmark',
                                 epilog='Run with --formula for the protocol minimum.')
    ap.add_argument('--build', default=os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                    '..', 'build'),
                    help='build directory with kq57, kq57-sim and kq57-state (default: build)')
    ap.add_argument('--runs', type=int, default=5, help='runs of F2 and of F3 (default 5)')
    ap.add_argument('--idle', type=float, default=10.0, help='seconds of idle editing (10)')
    ap.add_argument('--starts', type=int, default=5, help='start-up measurements (5)')
    ap.add_argument('--keep', action='store_true', help='keep the working directory')
    ap.add_argument('--formula', action='store_true', help='print the protocol minimum')
    ap.add_argument('--check', action='store_true',
                    help='exit status tells only whether every run worked and none beat the '
                         'minimum (the targets are shown but not judged)')
    ap.add_argument('--lines', default=DEFAULT_LINES,
                    help='line models of kq57-sim for F2 and F3, comma-separated (default '
                         + DEFAULT_LINES + '); the targets: '
                         + ', '.join(f'{k} {v}' for k, v in LINE_TARGETS.items()))
    ap.add_argument('--explain', action='store_true',
                    help='after each run, where the bytes fell behind the minimum')
    args = ap.parse_args()
    if args.formula:
        print(FORMULA)
        return 0

    build = os.path.abspath(args.build)
    for prog in ('kq57', 'kq57-sim', 'kq57-state'):
        if not os.access(os.path.join(build, prog), os.X_OK):
            print(f'kq57-bench: {build}/{prog} is missing; build first', file=sys.stderr)
            return 2

    work = tempfile.mkdtemp(prefix='kq57-bench-')
    env = {'PATH': os.environ.get('PATH', '/usr/bin:/bin'), 'HOME': work, 'TERM': 'tmux-256color',
           'LANG': 'C.UTF-8', 'LC_ALL': 'C.UTF-8', 'TZ': 'UTC'}
    subprocess.run([os.path.join(build, 'kq57-state'), 'init'], cwd=work, env=env, check=True,
                   stdout=subprocess.DEVNULL)
    key = {}
    for name in ('kf2', 'kf3'):
        key[name] = subprocess.run(['tput', '-T', env['TERM'], name], capture_output=True,
                                   check=True).stdout
    lines = [m for m in args.lines.split(',') if m]

    def start_sim(line, index):
        trace = os.path.join(work, f'trace-{index}.txt')
        proc = subprocess.Popen([os.path.join(build, 'kq57-sim'), '--link', 'COM1', '--trace',
                                 trace, '--line', line], cwd=work, env=env,
                                stdout=subprocess.PIPE)
        proc.stdout.readline()  # the pty path: the link is in place
        return proc, trace

    def start_kq():
        term = Terminal([os.path.join(build, 'kq57')], work, env)
        clock_seen = lambda: bool(re.search(r'\[[ 0-9]\d:\d\d:\d\d\]|\[\d{4}-\d\d-\d\d\]',
                                            term.screen.row_text(CLOCK_ROW)))
        if term.pump(time.monotonic() + 10, clock_seen) is None:
            return None
        term.pump(time.monotonic() + 0.5)
        return term

    def stop_kq(term):
        term.send(b'\x1b')
        term.pump(time.monotonic() + 3, lambda: term.proc.poll() is not None)
        if term.proc.poll() is None:
            term.proc.terminate()
        term.proc.wait(timeout=5)
        term.close()

    sim, trace = start_sim(lines[0] if lines else 'wire', 0)

    T = byte_micros(115200 / 96)  # the defaults of a fresh state file: 1200 bit/s 8N2
    T0 = byte_micros(115200 / 1047)
    failures = 0
    beaten = 0
    kq = None
    try:
        # ---- start-up
        print(f'kq57-bench: {build}, line 1200 bit/s 8N2, byte time {T / 1000:.3f} ms')
        print()
        print('start-up (spawn to complete main screen; to the first clock, after the DTR train)')
        starts = []
        for i in range(args.starts):
            term = Terminal([os.path.join(build, 'kq57')], work, env)
            clock_seen = lambda: bool(re.search(r'\[[ 0-9]\d:\d\d:\d\d\]|\[\d{4}-\d\d-\d\d\]',
                                                term.screen.row_text(CLOCK_ROW)))
            t_clock = term.pump(time.monotonic() + 10, clock_seen)
            term.pump(time.monotonic() + 0.3)
            reference = term.screen.clone_cells()
            ref_cursor = (term.screen.y, term.screen.x)
            replay = Screen()
            t_complete = None
            for when, data in term.chunks:
                replay.feed(data)
                if settled_screen_matches(reference, replay, ref_cursor):
                    t_complete = when
                    break
            term.send(b'\x1b')
            term.pump(time.monotonic() + 3, lambda: term.proc.poll() is not None)
            term.proc.wait(timeout=5)
            term.close()
            if t_complete is None or t_clock is None:
                print(f'  start {i + 1}: the main screen never completed')
                failures += 1
                continue
            a = t_complete - term.spawn_mono
            b = t_clock - term.spawn_mono
            starts.append((a, b))
            print(f'  start {i + 1}: complete main screen {a * 1000:7.1f} ms   '
                  f'first clock {b * 1000:7.1f} ms')

        # ---- one long-running kq57 for idle, and one for the transfers over each line
        kq = start_kq()
        if kq is None:
            print('kq57 did not start')
            return 1
        pid = kq.proc.pid

        print()
        print(f'idle editing, {args.idle:.0f} s without keys')
        b0 = kq.bytes_total
        n0 = len(kq.chunks)
        c0 = proc_cpu(pid)
        w0 = time.monotonic()
        kq.pump(w0 + args.idle)
        w1 = time.monotonic()
        c1 = proc_cpu(pid)
        b1 = kq.bytes_total
        wall = w1 - w0
        idle_cpu_stat = (c1[0] - c0[0]) / wall
        idle_cpu_sched = (c1[1] - c0[1]) / wall if c0[1] is not None else None
        idle_rate = (b1 - b0) / wall
        print(f'  CPU {fmt_pct(idle_cpu_stat)} (stat)  {fmt_pct(idle_cpu_sched)} (schedstat)   '
              f'terminal output {idle_rate:5.1f} bytes/s')
        updates = []  # writes less than 20 ms apart belong to one screen update
        for when, data in kq.chunks[n0:]:
            if updates and when - updates[-1][0] < 0.02:
                updates[-1][1] += len(data)
                updates[-1][0] = when
            else:
                updates.append([when, len(data)])
        if updates:
            sizes = sorted(u[1] for u in updates)
            print(f'  {len(updates)} screen updates of {sizes[0]}..{sizes[-1]} bytes, '
                  f'median {sizes[len(sizes) // 2]}, mean {sum(sizes) / len(sizes):.1f}')

        # ---- transfers, over each line model
        results = {}
        for index, line in enumerate(lines):
            if index > 0 or kq is None:
                if kq is not None:
                    stop_kq(kq)
                    kq = None
                sim.terminate()
                sim.wait(timeout=5)
                sim, trace = start_sim(line, index)
                kq = start_kq()
                if kq is None:
                    print(f'kq57 did not start for the line {line}')
                    failures += 1
                    continue
            pid = kq.proc.pid
            f, b = transfers(kq, pid, trace, line, args, key, results, T, T0)
            failures += f
            beaten += b

        # ---- summary against the targets
        hwm = proc_status(pid, 'VmHWM') if kq is not None else None
        print()
        print('summary (target)')

        def check(label, value, limit, unit, fmt):
            ok = value is not None and value <= limit
            shown = fmt.format(value) if value is not None else 'n/a'
            print(f'  {label:46s} {shown:>10s} {unit:6s} (<= {fmt.format(limit)})  '
                  f'{"ok" if ok else "MISSED"}')
            return ok

        all_ok = True
        for line in lines:
            for cmd in ('F2', 'F3'):
                r = results.get(line, {}).get(cmd)
                if not r:
                    print(f'  {cmd} over {line}: no run worked')
                    all_ok = False
                    continue
                limit = LINE_TARGETS.get(line.split('+')[0], LINE_TARGETS['wire'])
                ratios = sorted(x[2] for x in r)
                all_ok &= check(f'{cmd} ratio over {line}, worst of {len(r)}', ratios[-1], limit,
                                '', '{:.4f}')
                all_ok &= check(f'{cmd} CPU share over {line}, worst (schedstat)',
                                100 * max(x[4] for x in r), 2.0, '%', '{:.3f}')
        all_ok &= check('idle CPU share (schedstat)', 100 * idle_cpu_sched, 0.2, '%', '{:.3f}')
        all_ok &= check('idle terminal output', idle_rate, 40, 'B/s', '{:.1f}')
        if starts:
            all_ok &= check('start-up to complete main screen, worst',
                            1000 * max(s[0] for s in starts), 50, 'ms', '{:.1f}')
        if hwm is not None:
            all_ok &= check('peak resident memory (VmHWM)', hwm / 1024, 8, 'MiB', '{:.2f}')
        if kq is not None:
            if kq.screen.unknown:
                print('  (terminal sequences not understood: '
                      + ', '.join(sorted(kq.screen.unknown)) + ')')
            stop_kq(kq)
            kq = None
        if args.check:
            return 0 if failures == 0 and beaten == 0 else 1
        return 0 if all_ok and failures == 0 and beaten == 0 else 1
    finally:
        if kq is not None:
            if kq.proc.poll() is None:
                kq.proc.terminate()
            kq.proc.wait(timeout=5)
            kq.close()
        sim.terminate()
        sim.wait(timeout=5)
        if args.keep:
            print(f'working directory kept: {work}')
        else:
            subprocess.run(['rm', '-rf', work])


if __name__ == '__main__':
    sys.exit(main())
