#!/usr/bin/env python3
"""Rebuilds the line's waveform from QEMU's trace of what the guest's driver asked the
hardware for, finds the wake-ups and checks them against a PC's 8250 at 110 bit/s.

QEMU's models hand every byte to the host at once; on a real port the byte is shifted out
at the programmed speed after the one before it, and a speed change cuts into the bits
still to go. This rebuilds that wire: low for a 0 bit and while a break is on.

Usage: waveform.py TRACE --port 16550|ftdi [--since T] [--bytes FILE] [--expect N] [--method M]
  16550: serial_update_parameters, serial_write (LCR, THR); QEMU does not say which 16550,
         so only bytes from T on (host time) count: before it the kernel logged to ttyS1
  ftdi:  usb_serial_set_baud, usb_serial_set_data, usb_serial_handle_control (SET_DATA's
         break bit), usb_xhci_xfer_start/success of the bulk OUT endpoint; the bytes'
         values come from the chardev's logfile (--bytes), in the order they were sent.
Prints one line per wake-up; exits with 1 when a check fails.
"""
import argparse
import bisect
import re
import sys

LINE = re.compile(r"^\d+@(\d+\.\d+):(\w+) (.*)$")
WAKE_BAUD = 110
LONG_LOW = 0.010  # longer than any byte at the transfer speed (7.5 ms at 1200 bit/s)
GROUP_GAP = 1.0  # lows closer than this belong to the same wake-up
TOLERANCE = 0.05
# kq57 makes a wake-up again, once, when its own times say a low may have left the tolerance:
# the first one's six zeros run whole, and the new one's four long lows follow them.
REDONE_LOWS = 8
FTDI_SET_DATA = 0x4004
FTDI_BREAK = 0x4000
FTDI_OUT_EPID = 4  # endpoint 2 OUT, as the xHCI numbers it


class Frame:
    def __init__(self, baud=9600, data=8, parity="N", stop=1):
        self.baud, self.data, self.parity, self.stop = baud, data, parity, stop

    def bits(self, value):
        """The levels after the start bit: data (LSB first), parity, stop bits."""
        data = [(value >> i) & 1 for i in range(self.data)]
        ones = sum(data)
        parity = {"E": [ones & 1], "O": [1 - (ones & 1)], "M": [1], "S": [0]}.get(self.parity, [])
        return [0] + data + parity + [1] * self.stop


def events_16550(lines):
    lcr = 0
    for t, name, text in lines:
        if name == "serial_update_parameters":
            m = re.search(r"baudrate=(\d+) parity='(.)' data=(\d) stop=(\d)", text)
            yield t, "frame", Frame(int(m[1]), int(m[3]), m[2], int(m[4]))
        elif name == "serial_write":
            m = re.search(r"addr 0x([0-9a-f]+) val 0x([0-9a-f]+)", text)
            addr, val = int(m[1], 16), int(m[2], 16)
            if addr == 3:
                if (val ^ lcr) & 0x40:
                    yield t, "break", bool(val & 0x40)
                lcr = val
            elif addr == 0 and not lcr & 0x80:
                yield t, "byte", val


def events_ftdi(lines, values):
    frame = Frame()
    pending = set()
    sent = 0
    for t, name, text in lines:
        if name == "usb_serial_set_baud":
            frame = Frame(int(re.search(r"baud rate (\d+)", text)[1]), frame.data, frame.parity,
                          frame.stop)
            yield t, "frame", frame
        elif name == "usb_serial_set_data":
            m = re.search(r"parity (.), data bits (\d), stop bits (\d)", text)
            frame = Frame(frame.baud, int(m[2]), m[1], int(m[3]))
            yield t, "frame", frame
        elif name == "usb_serial_handle_control":
            m = re.search(r"control 0x([0-9a-f]+), value 0x([0-9a-f]+)", text)
            if int(m[1], 16) == FTDI_SET_DATA:
                yield t, "break", bool(int(m[2], 16) & FTDI_BREAK)
        elif name == "usb_xhci_xfer_start":
            m = re.search(r"(0x[0-9a-f]+): slotid \d+, epid (\d+)", text)
            if int(m[2]) == FTDI_OUT_EPID:
                pending.add(m[1])
        elif name == "usb_xhci_xfer_success":
            m = re.search(r"(0x[0-9a-f]+): len (\d+)", text)
            if m[1] in pending:
                pending.discard(m[1])
                for value in values[sent:sent + int(m[2])]:
                    yield t, "byte", value
                sent += int(m[2])


def rebuild(events):
    """The low periods of the wire, as (start, end, how) in time order."""
    events = list(events)
    frames = [(t, e) for t, kind, e in events if kind == "frame"]
    frame_times = [t for t, _ in frames]

    def frame_for(t):
        i = bisect.bisect_right(frame_times, t)
        return frames[i - 1][1] if i else Frame()

    def bit_end(start):
        # A change of speed while the bit is on the wire sends its rest at the new speed.
        baud = frame_for(start).baud
        end = start + 1.0 / baud
        i = bisect.bisect_right(frame_times, start)
        if i < len(frames) and frames[i][0] < end:
            t, f = frames[i]
            return t + (1 - (t - start) * baud) / f.baud
        return end

    lows = []
    free = 0.0  # when the shift register is empty again
    broken_since = None
    for t, kind, e in events:
        if kind == "break":
            if e and broken_since is None:
                broken_since = t
            elif not e and broken_since is not None:
                lows.append((broken_since, t, "break"))
                broken_since = None
        elif kind == "byte":
            s = max(t, free)
            frame = frame_for(s)
            how = "bytes at %d bit/s" % frame.baud
            level_start, level = s, 0
            for b in frame.bits(e):
                if b != level:
                    if level == 0:
                        lows.append((level_start, s, how))
                    level_start, level = s, b
                s = bit_end(s)
            if level == 0:
                lows.append((level_start, s, how))
            free = s
    lows.sort()
    merged = []
    for start, end, how in lows:
        if merged and start <= merged[-1][1]:
            merged[-1] = (merged[-1][0], max(end, merged[-1][1]), merged[-1][2])
        else:
            merged.append((start, end, how))
    return merged


def wakeups(lows):
    groups = []
    for start, end, how in lows:
        if end - start < LONG_LOW:
            continue
        if groups and start - groups[-1][-1][1] < GROUP_GAP:
            groups[-1].append((start, end, how))
        else:
            groups.append([(start, end, how)])
    return groups


def redone(group):
    return len(group) >= REDONE_LOWS


def check(group, data_bits=8, stop_bits=2):
    """A wake-up made again is judged by the new one: the last four long lows."""
    if redone(group):
        group = group[-4:]
    low = (1 + data_bits) / WAKE_BAUD
    stop = stop_bits / WAKE_BAUD
    durations = [end - start for start, end, _ in group]
    gaps = [b[0] - a[1] for a, b in zip(group, group[1:])]
    faults = []
    if len(durations) < 4:
        faults.append("%d long low periods, not 4" % len(durations))
    for i, d in enumerate(durations[:4]):
        if abs(d - low) > TOLERANCE * low:
            faults.append("low %d is %.1f ms, not %.1f ms +-5 %%" % (i + 1, d * 1e3, low * 1e3))
    for i, d in enumerate(durations[4:], 5):
        if d > (1 + TOLERANCE) * low:
            faults.append("low %d is %.1f ms, longer than %.1f ms" % (i, d * 1e3, low * 1e3))
    for i, g in enumerate(gaps[:4]):
        if g < (1 - TOLERANCE) * stop:
            faults.append("high %d is %.1f ms, shorter than the stop bits' %.1f ms" %
                          (i + 1, g * 1e3, stop * 1e3))
    return faults


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("trace")
    parser.add_argument("--port", choices=["16550", "ftdi"], required=True)
    parser.add_argument("--since", type=float, default=0, help="host time of the first byte")
    parser.add_argument("--bytes", help="the adapter's chardev logfile")
    parser.add_argument("--expect", type=int, help="the number of wake-ups there must be")
    parser.add_argument("--method", help="what must make the lows, e.g. 'bytes at 110 bit/s'")
    args = parser.parse_args()
    lines = []
    with open(args.trace, errors="replace") as f:
        for raw in f:
            m = LINE.match(raw.strip("\0"))
            if m:
                lines.append((float(m[1]), m[2], m[3]))
    if args.port == "16550":
        events = events_16550(lines)
    else:
        events = events_ftdi(lines, open(args.bytes, "rb").read() if args.bytes else b"")
    events = [(t, kind, e) for t, kind, e in events if t >= args.since or kind == "frame"]
    groups = wakeups(rebuild(events))
    failed = 0
    again = 0
    for n, group in enumerate(groups, 1):
        faults = check(group)
        hows = sorted({how for _, _, how in group})
        if args.method and hows != [args.method]:
            faults.append("made by %s, not %s" % (", ".join(hows), args.method))
        lows = " ".join("%.1f" % ((e - s) * 1e3) for s, e, _ in group)
        highs = " ".join("%.1f" % ((b[0] - a[1]) * 1e3) for a, b in zip(group, group[1:]))
        print("wake-up %d (%s%s): lows %s ms, highs %s ms%s" %
              (n, ", ".join(hows), ", made again" if redone(group) else "", lows, highs,
               "" if not faults else ": " + "; ".join(faults)))
        failed += bool(faults)
        again += redone(group)
    print("%d wake-ups, %d of them made again" % (len(groups), again))
    if args.expect is not None and len(groups) != args.expect:
        print("%d wake-ups, expected %d" % (len(groups), args.expect))
        failed += 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
