// Software 8250. The model is evaluated lazily: every register access first brings the
// transmitter and receiver up to the current time, computing each event at the moment it
// would have happened on the line, so the result does not depend on how often it is polled.
#include "platform/uart8250.h"

namespace {

constexpr uint8_t kLcrDivisorLatch = 0x80;
constexpr uint8_t kLsrDataReady = 0x01;
constexpr uint8_t kLsrOverrun = 0x02;
constexpr uint8_t kLsrThrEmpty = 0x20;
constexpr uint8_t kLsrTransmitterEmpty = 0x40;
constexpr int kReadChunk = 16;

uint32_t currentByteMicros(const Uart8250 *u) {
    return uartByteMicros(uartDivisor(u), u->lcr);
}

bool lineOpen(const Uart8250 *u) {
    return u->ops->isOpen(u->line);
}

void startShift(Uart8250 *u, uint8_t byte, uint64_t start, uint64_t now) {
    u->tsr = byte;
    u->tsrStart = start;
    u->tsrEnd = start + currentByteMicros(u);
    u->tsrBusy = true;
    u->anySent = true;
    u->lastSentEnd = u->tsrEnd;
    u->lastSentHandedAt = now;
    u->echoAwaited = true;
    if (lineOpen(u)) shaperByte(&u->shaper, byte, start, u->tsrEnd, uartDivisor(u), u->lcr, now);
}

void advanceTransmitter(Uart8250 *u, uint64_t now) {
    while (u->tsrBusy && u->tsrEnd <= now) {
        u->tsrBusy = false;
        u->visibleChanges++;
        if (u->thrFull) {
            u->thrFull = false;
            startShift(u, u->thr, u->tsrEnd, now);
        }
    }
}

// A byte's arrival at the holding register: not before it came from the line, not closer
// than one byte time to the one before. A byte whose moment the backend cannot tell counts
// as arriving now: the device buffers what comes while this process gets no processor, and
// bytes that a loaded machine hands over late must not overrun each other (the program did
// not fail to read them in time; the system did not let it look). If the last look was
// after the latest byte sent was handed over, the byte may be that byte's echo, which cannot
// be complete before the byte's own end on the line (a pseudo-terminal's peer answers as
// soon as it reads).
void schedule(Uart8250 *u, uint8_t byte, uint64_t available, uint64_t now) {
    uint64_t arrival = available != 0 ? available : now;
    if (available == 0 && u->anySent && u->lastCheck >= u->lastSentHandedAt &&
        u->lastSentEnd > arrival)
        arrival = u->lastSentEnd;
    if (u->anyArrival) {
        uint64_t spaced = u->lastArrival + currentByteMicros(u);
        if (spaced > arrival) arrival = spaced;
    }
    int slot = (u->pendingHead + u->pendingCount) % kUartPendingBytes;
    u->pending[slot].byte = byte;
    u->pending[slot].arrival = arrival;
    u->pendingCount++;
    u->anyArrival = true;
    u->lastArrival = arrival;
    // The first byte that comes back as the one sent is taken for its echo.
    if (u->echoAwaited && byte == u->tsr)
        u->echoAwaited = false;
    else if (arrival > u->lastAnswerArrival)
        u->lastAnswerArrival = arrival;
}

void pullReceived(Uart8250 *u, uint64_t now) {
    if (!lineOpen(u)) {
        u->lastCheck = now;
        return;
    }
    while (u->pendingCount < kUartPendingBytes) {
        uint8_t bytes[kReadChunk];
        uint64_t times[kReadChunk];
        int room = kUartPendingBytes - u->pendingCount;
        if (room > kReadChunk) room = kReadChunk;
        int n = u->ops->readAvailable(u->line, bytes, times, room, now);
        if (n <= 0) {
            u->lastCheck = now;
            return;
        }
        for (int i = 0; i < n; i++) schedule(u, bytes[i], times[i], now);
        if (n < room) {
            u->lastCheck = now;
            return;
        }
    }
}

void foldArrivals(Uart8250 *u, uint64_t now) {
    while (u->pendingCount > 0 && u->pending[u->pendingHead].arrival <= now) {
        if (u->dataReady) u->overrun = true; // the unread byte is replaced, as on the chip
        u->rbr = u->pending[u->pendingHead].byte;
        u->dataReady = true;
        u->visibleChanges++;
        u->pendingHead = (u->pendingHead + 1) % kUartPendingBytes;
        u->pendingCount--;
    }
}

// Bytes already taken from the device keep their place in time relative to the program: when
// it was away from the line for longer than it asked to be (the system gave it no processor),
// the arrivals still to come move on by that much. A real receiver would have overrun them,
// but these bytes were safe in the device's buffer all along; bytes the program lets pass
// while it polls without reading, or during a pause it chose, are lost as on the chip.
// The slack stays under half a byte time: a wake-up later than a byte time would otherwise
// fold two bytes at once (9600 bit/s is 1146 us a byte).
constexpr uint64_t kAwaySlackMicros = 2000;

void keepPendingInStep(Uart8250 *u, uint64_t now) {
    if (!u->keepInStepWhenAway || !u->serviced) return;
    uint64_t expected = u->idleUntil > u->lastService ? u->idleUntil : u->lastService;
    uint64_t slack = currentByteMicros(u) / 2;
    if (slack > kAwaySlackMicros) slack = kAwaySlackMicros;
    if (now <= expected + slack) return;
    uint64_t away = now - expected - slack;
    for (int i = 0; i < u->pendingCount; i++)
        u->pending[(u->pendingHead + i) % kUartPendingBytes].arrival += away;
    if (u->anyArrival) u->lastArrival += away;
}

uint64_t service(Uart8250 *u) {
    uint64_t now = u->clock->now();
    keepPendingInStep(u, now);
    u->serviced = true;
    u->lastService = now;
    u->idleUntil = 0;
    advanceTransmitter(u, now);
    shaperService(&u->shaper, now);
    pullReceived(u, now);
    foldArrivals(u, now);
    return now;
}

// A change of speed or format takes effect at once, also for the rest of the byte being
// shifted out (the baud generator changes under it).
void retime(Uart8250 *u, uint32_t oldByteMicros, uint64_t now) {
    uint32_t newByteMicros = currentByteMicros(u);
    if (!u->tsrBusy || oldByteMicros == newByteMicros || oldByteMicros == 0) return;
    uint64_t remaining = u->tsrEnd > now ? u->tsrEnd - now : 0;
    u->tsrEnd = now + remaining * newByteMicros / oldByteMicros;
    u->lastSentEnd = u->tsrEnd;
    shaperRetime(&u->shaper, oldByteMicros, newByteMicros, now);
}

void applyFormat(Uart8250 *u) {
    uint16_t divisor = uartDivisor(u);
    uint8_t format = u->lcr & 0x3F;
    if (u->formatKnown && divisor == u->appliedDivisor && format == u->appliedLcr) return;
    shaperFormat(&u->shaper, divisor, format);
    u->formatKnown = true;
    u->appliedDivisor = divisor;
    u->appliedLcr = format;
}

void applyModem(Uart8250 *u) {
    uint8_t lines = u->mcr & 0x03;
    if (!lineOpen(u) || (u->modemKnown && lines == u->appliedModem)) return;
    u->ops->setModemLines(u->line, lines);
    u->modemKnown = true;
    u->appliedModem = lines;
}

// The latch closes at the end of every line programming: the moment to (re)open a line that
// failed or went away, and to give the device the new speed and format.
// The backend may also find that the name now points at another device (a COM1 link made
// again) and change over to it, so speed, format and modem lines are given to it every time.
void lineProgrammed(Uart8250 *u, uint64_t now) {
    bool wasOpen = lineOpen(u);
    if (!u->ops->open(u->line)) return;
    if (!wasOpen) u->lastCheck = now;
    u->formatKnown = false;
    u->modemKnown = false;
    applyFormat(u);
    applyModem(u);
}

void transmit(Uart8250 *u, uint8_t value, uint64_t now) {
    if (!u->tsrBusy) {
        startShift(u, value, now, now);
    } else {
        u->thr = value; // a byte still waiting in THR is overwritten, as on the chip
        u->thrFull = true;
    }
}

// The next moment the line acts on its own (a break's start or end), 0 when none. A zero
// waiting in THR starts its break as the byte ahead ends.
uint64_t lineEdge(Uart8250 *u) {
    uint64_t event = shaperNextEvent(&u->shaper);
    if (u->tsrBusy && u->thrFull && shaperUsesBreakAt(&u->shaper, uartDivisor(u)) &&
        (event == 0 || u->tsrEnd < event))
        event = u->tsrEnd;
    return event;
}

} // namespace

uint32_t uartByteMicros(uint16_t divisor, uint8_t lcr) {
    uint64_t d = divisor == 0 ? 65536 : divisor;
    uint64_t dataBits = 5 + (lcr & 3);
    uint64_t parityBits = (lcr & 0x08) ? 1 : 0;
    uint64_t stopHalves = (lcr & 0x04) ? (dataBits == 5 ? 3 : 4) : 2;
    uint64_t halves = 2 * (1 + dataBits + parityBits) + stopHalves;
    return static_cast<uint32_t>((halves * d * 1000000 + 115200) / 230400);
}

uint16_t uartDivisor(const Uart8250 *u) {
    return static_cast<uint16_t>(u->dlm << 8 | u->dll);
}

void uartInit(Uart8250 *u, const UartLineOps *ops, void *line, const UartClock *clock) {
    *u = Uart8250{};
    u->ops = ops;
    u->line = line;
    u->clock = clock;
    shaperInit(&u->shaper, ops, line, clock->now);
    u->lcr = 0x03;
    u->dll = 0x0C; // 9600 bit/s until programmed
    u->lastCheck = clock->now();
}

uint8_t uartRead(Uart8250 *u, int offset) {
    service(u);
    bool latch = (u->lcr & kLcrDivisorLatch) != 0;
    switch (offset & 7) {
    case 0:
        if (latch) return u->dll;
        u->dataReady = false;
        return u->rbr;
    case 1: return latch ? u->dlm : u->ier;
    case 2: return (u->fcr & 0x01) ? 0xC1 : 0x01; // no interrupt pending
    case 3: return u->lcr;
    case 4: return u->mcr;
    case 5: {
        uint8_t lsr = 0;
        if (u->dataReady) lsr |= kLsrDataReady;
        if (u->overrun) lsr |= kLsrOverrun;
        if (!u->thrFull) lsr |= kLsrThrEmpty;
        if (!u->thrFull && !u->tsrBusy) lsr |= kLsrTransmitterEmpty;
        u->overrun = false;
        return lsr;
    }
    case 6: return 0x00; // no modem status lines and no changes
    default: return u->scr;
    }
}

void uartWrite(Uart8250 *u, int offset, uint8_t value) {
    uint64_t now = service(u);
    bool latch = (u->lcr & kLcrDivisorLatch) != 0;
    uint32_t before = currentByteMicros(u);
    switch (offset & 7) {
    case 0:
        if (latch) {
            u->dll = value;
            retime(u, before, now);
        } else {
            transmit(u, value, now);
        }
        break;
    case 1:
        if (latch) {
            u->dlm = value;
            retime(u, before, now);
        } else {
            u->ier = value & 0x0F;
        }
        break;
    case 2: u->fcr = value; break;
    case 3:
        u->lcr = value;
        retime(u, before, now);
        if (!(value & kLcrDivisorLatch)) lineProgrammed(u, now);
        break;
    case 4:
        u->mcr = value & 0x1F;
        applyModem(u);
        break;
    case 5: break; // LSR is read-only in normal operation
    case 6: break;
    default: u->scr = value; break;
    }
}

void uartAwayUntil(Uart8250 *u, uint64_t micros) {
    if (micros > u->idleUntil) u->idleUntil = micros;
}

uint64_t uartQuietSince(Uart8250 *u) {
    service(u);
    uint64_t quiet = u->anySent ? u->lastSentEnd : 0;
    return u->lastAnswerArrival > quiet ? u->lastAnswerArrival : quiet;
}

uint64_t uartThrEmptySince(Uart8250 *u) {
    service(u);
    return u->anySent && !u->thrFull ? u->tsrStart : 0;
}

void uartIdle(Uart8250 *u) {
    // Bringing the model up to date may itself have made a byte ready or emptied THR since
    // the caller's last look: sleeping now would let the next byte overrun it, or send the
    // next byte a character time late. The caller looks again first.
    uint32_t seen = u->visibleChanges;
    uint64_t now = service(u);
    if (u->visibleChanges != seen) return;
    uint64_t deadline = now + u->clock->microsToNextTick();
    if (u->tsrBusy && u->tsrEnd < deadline) deadline = u->tsrEnd;
    if (u->pendingCount > 0 && u->pending[u->pendingHead].arrival < deadline)
        deadline = u->pending[u->pendingHead].arrival;
    // Woken kEdgeSpinMicros before a break's edge, the caller's polls spin up to it.
    uint64_t edge = lineEdge(u);
    uint64_t wake = edge > kEdgeSpinMicros ? edge - kEdgeSpinMicros : edge;
    if (edge != 0 && wake < deadline) deadline = wake;
    if (deadline <= now) return;
    u->idleUntil = deadline;
    // With no room for more received bytes, readiness of the line would wake us at once.
    u->ops->waitReadable(u->line, deadline, u->pendingCount < kUartPendingBytes);
}

uint64_t uartLineEventBefore(Uart8250 *u, uint64_t until) {
    uint64_t event = lineEdge(u);
    return event != 0 && event < until ? event : 0;
}

void uartLineEvents(Uart8250 *u) {
    uint64_t now = u->clock->now();
    advanceTransmitter(u, now);
    shaperService(&u->shaper, now);
}
