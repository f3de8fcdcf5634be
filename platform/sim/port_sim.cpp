// Simulated COM ports: the software 8250 of each port wired to the peer plugged into its
// line, under the virtual clock. The line keeps a log of every byte and of the modem lines.
#include "platform/hand_over.h"
#include "platform/port.h"
#include "platform/port_backend.h"
#include "platform/port_info.h"
#include "platform/port_trace.h"
#include "platform/sim/sim_control.h"
#include "platform/sim/sim_internal.h"
#include "platform/uart8250.h"

#include "platform/clock.h"

#include <cstdio>

namespace {

// Carries bytes between each port's software UART and the peer of its line, with all timing
// computed in virtual microseconds. The UART calls in through kSimLineOps: a byte written is
// logged and given to the peer at once, and the answers wait in a queue until simReadAvailable
// finds their hand-over time reached. Waiting only moves the clock, so nothing runs in the
// background. The state is global, two of everything, and simPortsReset puts it in order before
// first use. The setters change how a line behaves, and the port information functions at the end
// report from the same state.
constexpr int kLogSize = 16384;
constexpr int kModemLogSize = 4096;
constexpr int kQueueSize = 32;
constexpr int kDeviceLogSize = 4096;

// One byte on its way from the pager to the PC. sent goes into the log, at orders the queue, and
// handOver alone decides when a read may take the byte.
struct QueuedByte {
    uint8_t byte;
    bool echo;
    uint64_t sent;     // when the byte went onto the line
    uint64_t at;       // when it is complete at the PC's receiver
    uint64_t handOver; // when the receiver hands it over (see SimDelivery)
};

struct SimPortLine {
    int port;
    bool connected;
    // Line time of one whole byte at the present speed and format; simSetFormat keeps it up to
    // date.
    uint32_t byteMicros;
    uint64_t lastComplete; // of the pager's latest byte
    // Sorted by at, earliest first, with equal times in order of arrival; reads take from the
    // front only.
    QueuedByte queue[kQueueSize];
    int queueCount;
    SimLineByte log[kLogSize];
    int logCount;
    SimModemChange modemLog[kModemLogSize];
    int modemLogCount;
    SimDeviceEvent deviceLog[kDeviceLogSize];
    int deviceLogCount;
    // Start of the break now on, kept until its end tells how long the zero byte was.
    uint64_t breakStart;
    uint8_t modem;
    SimDelivery delivery;
    HandOver handOver;
    const SimLinePeer *peer;
    void *peerContext;
};

constexpr SimDelivery kExactDelivery = {true, 0, 0, 0, 0, 1};

SimPortLine lines[2];
Uart8250 uarts[2];
bool initialised = false;
void (*portObserver)(void *) = nullptr;
void *portObserverContext = nullptr;
bool trace = false;
PortTraceHook traceHook = nullptr;
PortTraceNoteHook noteHook = nullptr;
uint16_t breakFrom[2]; // simSetLineBreakFrom, for the wake-up the port tells
bool refusesBreak[2];  // simSetLineRefusesBreak
bool readsBack110[2];
// Spent by the next break in that direction, then 0 again.
uint32_t nextBreakDelay[2][2]; // simDelayNextBreak: [line][on]

// A full log takes no more entries, but the trace still prints them.
void logByte(SimPortLine *l, uint64_t micros, uint8_t byte, bool toPager) {
    if (trace)
        fprintf(stderr, "  %10.3f ms COM%d %s %02X\n", micros / 1000.0, l->port,
                toPager ? "->" : "<-", byte);
    if (l->logCount < kLogSize) l->log[l->logCount++] = SimLineByte{micros, byte, toPager};
}

// Handed over as each byte's last stop bit ends, in the line's own order.
bool atWireEnd(const SimDelivery &d) {
    return d.packetMicros == 0 && d.latencyMicros == 0 && d.jitterMicros == 0;
}

uint64_t handOverFor(SimPortLine *l, uint64_t at) {
    const SimDelivery &d = l->delivery;
    // Leaves the packet and jitter state untouched, since nothing has to be worked out.
    if (atWireEnd(d)) return at;
    // The packet's departure comes first and latency and jitter are added to it, so that bytes
    // sharing a packet start from the same moment.
    uint64_t t = d.packetMicros > 0 ? handOverPacket(&l->handOver, at, d.packetMicros) : at;
    return handOverAt(&l->handOver, t + d.latencyMicros, d.jitterMicros);
}

void enqueue(SimPortLine *l, uint8_t byte, bool echo, uint64_t sent, uint64_t at) {
    if (l->queueCount == kQueueSize) return; // the pager talks far less than this
    int i = l->queueCount++;
    // Moves later bytes up to make room. With bytes due at 1000 and 3000, one due at 2000 goes
    // between them; one due at 3000 goes behind its equal. This matters for an echo, which may be
    // complete before an answer queued earlier.
    while (i > 0 && l->queue[i - 1].at > at) {
        l->queue[i] = l->queue[i - 1];
        i--;
    }
    l->queue[i] = QueuedByte{byte, echo, sent, at, handOverFor(l, at)};
}

void logDevice(SimPortLine *l, SimDeviceEventKind kind, uint16_t divisor, uint8_t lcr,
               uint8_t byte) {
    if (l->deviceLogCount < kDeviceLogSize)
        l->deviceLog[l->deviceLogCount++] =
            SimDeviceEvent{simNowMicros(), kind, divisor, lcr, byte};
}

// Opening succeeds even on a disconnected line: there deliver drops the bytes, and portProblem and
// portOpenProblem tell of it.
bool simOpen(void *) {
    return true;
}
bool simIsOpen(void *) {
    return true;
}

// An echo still on its way is the PC's own byte being shifted out: a change of speed
// stretches or shortens its rest as it does for the transmitter.
void simSetFormat(void *line, uint16_t divisor, uint8_t lcr) {
    SimPortLine *l = static_cast<SimPortLine *>(line);
    logDevice(l, SimDeviceFormat, divisor, lcr, 0);
    // Read before it is overwritten, as the rest of an echo is scaled by new time over old.
    uint32_t old = l->byteMicros;
    l->byteMicros = uartByteMicros(divisor, lcr);
    uint64_t now = simNowMicros();
    for (int i = 0; i < l->queueCount; i++) {
        QueuedByte *q = &l->queue[i];
        if (q->echo && q->at > now && old > 0) {
            // Only the part still to come is scaled: with 600 micros left and a byte time going
            // from 1000 to 2000, the echo is complete 1200 from now. Multiplying first keeps the
            // integer division from losing the ratio.
            q->at = now + (q->at - now) * l->byteMicros / old;
            if (atWireEnd(l->delivery)) q->handOver = q->at;
        }
    }
    // A stretched echo may now end after answers queued behind it, so the order by at is restored;
    // equal times keep their places.
    for (int i = 1; i < l->queueCount; i++) {
        QueuedByte q = l->queue[i];
        int j = i;
        while (j > 0 && l->queue[j - 1].at > q.at) {
            l->queue[j] = l->queue[j - 1];
            j--;
        }
        l->queue[j] = q;
    }
}

void simSetModemLines(void *line, uint8_t modem) {
    SimPortLine *l = static_cast<SimPortLine *>(line);
    l->modem = modem;
    if (l->modemLogCount < kModemLogSize)
        l->modemLog[l->modemLogCount++] = SimModemChange{simNowMicros(), modem};
}

// The peer answers as soon as the byte is complete; an echo is the byte itself coming back
// over the half-duplex line, every other byte takes its own time on the line.
void deliver(SimPortLine *l, uint8_t byte, uint64_t start, uint64_t end) {
    // With nobody at the far end the byte is lost here, though simWriteByte has already logged it.
    if (!l->connected || !l->peer) return;
    SimAnswer out[kSimMaxAnswers];
    bool echoes = false;
    int n = l->peer->receive(l->peerContext, byte, end, out, &echoes);
    uint64_t previous = end;
    for (int i = 0; i < n; i++) {
        uint64_t begin = start;
        uint64_t complete = end;
        // An echo keeps the times of the PC's own byte. Any other answer starts its delay after
        // the byte before it, and not before the line is free. With an echo ending at 1000, a
        // delay of 500 and a byte time of 1000, the next byte runs from 1500 to 2500; had
        // lastComplete been 2000, it would run from 2000 to 3000.
        if (i > 0 || !echoes) {
            begin = previous + out[i].delayMicros;
            if (begin < l->lastComplete) begin = l->lastComplete;
            complete = begin + l->byteMicros;
        }
        enqueue(l, out[i].byte, i == 0 && echoes, begin, complete);
        // Never moves back: an echo can end before an answer that is already queued.
        if (complete > l->lastComplete) l->lastComplete = complete;
        previous = complete;
    }
}

void simWriteByte(void *line, uint8_t byte, uint64_t start, uint64_t end) {
    SimPortLine *l = static_cast<SimPortLine *>(line);
    logDevice(l, SimDeviceByte, 0, 0, byte);
    // Logged with the moment the byte starts on the line, while the trace hook gets the present
    // time.
    logByte(l, start, byte, true);
    if (traceHook) traceHook(l->port, true, byte, simNowMicros());
    deliver(l, byte, start, end);
}

// A break reaches the peer as one zero byte as long as the break, and comes back as its echo;
// a device that refuses breaks takes none.
bool simSetBreak(void *line, bool on) {
    SimPortLine *l = static_cast<SimPortLine *>(line);
    if (refusesBreak[l->port - 1]) {
        if (noteHook) noteHook(l->port, "break refused", simNowMicros());
        return false;
    }
    uint32_t *delay = &nextBreakDelay[l->port - 1][on ? 1 : 0];
    // The delay passes before the event is logged and breakStart is taken, so the break begins or
    // ends only after it.
    simAdvanceMicros(*delay);
    *delay = 0;
    logDevice(l, on ? SimDeviceBreakOn : SimDeviceBreakOff, 0, 0, 0);
    if (noteHook) noteHook(l->port, on ? "break on" : "break off", simNowMicros());
    if (on) {
        l->breakStart = simNowMicros();
        return true;
    }
    // The peer hears of a break only at its end, when its length is known: on at 5000 and off at
    // 30000 gives a zero byte from 5000 to 30000. The byte log shows just the echo, as this does
    // not pass through simWriteByte.
    deliver(l, 0x00, l->breakStart, simNowMicros());
    return true;
}

int simReadAvailable(void *line, uint8_t *bytes, uint64_t *times, int max, uint64_t now) {
    SimPortLine *l = static_cast<SimPortLine *>(line);
    int n = 0;
    if (l->delivery.maxPerRead > 0 && max > l->delivery.maxPerRead) max = l->delivery.maxPerRead;
    // Stops at the first byte not yet handed over, even if one behind it is due, so bytes never
    // overtake each other.
    while (n < max && n < l->queueCount && l->queue[n].handOver <= now) {
        bytes[n] = l->queue[n].byte;
        // 0 stands for a moment the device does not tell.
        times[n] = l->delivery.tellsTimes ? l->queue[n].handOver : 0;
        // Pager bytes enter the log as they are read, with the time they were sent; those never
        // read do not appear.
        logByte(l, l->queue[n].sent, l->queue[n].byte, false);
        if (traceHook) traceHook(l->port, false, l->queue[n].byte, now);
        n++;
    }
    for (int i = n; i < l->queueCount; i++) l->queue[i - n] = l->queue[i];
    l->queueCount -= n;
    return n;
}

void simWaitReadable(void *line, uint64_t deadline, bool watch) {
    SimPortLine *l = static_cast<SimPortLine *>(line);
    uint64_t until = deadline;
    // The front byte is enough to look at, since a read can take no other before it. Without watch
    // the wait runs to the deadline whatever arrives.
    if (watch && l->queueCount > 0 && l->queue[0].handOver < until) until = l->queue[0].handOver;
    uint64_t now = simNowMicros();
    // A deadline already past must not reach the subtraction, which is unsigned and would wrap to
    // a huge wait.
    if (until > now) simAdvanceMicros(until - now);
}

uint32_t simMicrosToNextTick() {
    return clockMicrosToNextTick();
}

// Filled by position, so the order must match the members of UartLineOps.
const UartLineOps kSimLineOps = {simOpen,      simIsOpen,        simSetFormat,    simSetModemLines,
                                 simWriteByte, simReadAvailable, simWaitReadable, simSetBreak};
const UartClock kSimClock = {simNowMicros, simMicrosToNextTick};

// Called before a line is used or set up, so that the first reset cannot wipe a setting made
// earlier.
void ensureInitialised() {
    if (!initialised) simPortsReset();
}

// Every port other than 2 means the first line.
int lineIndex(int port) {
    return port == 2 ? 1 : 0;
}

} // namespace

// Takes an index, 0 or 1, not a port number.
Uart8250 *backendUart(int index) {
    ensureInitialised();
    return &uarts[index];
}

// The observer runs before the clock moves, and only reads cost time here.
void backendBeforeAccess(bool read) {
    if (portObserver) portObserver(portObserverContext);
    if (read) simAdvanceMicros(kSimPollMicros);
}

void backendIdleToNextTick() {
    simAdvanceMicros(clockMicrosToNextTick());
}

void portsRelease() {}

// Short enough for either form.
bool portProblem(int port, char *text, int size, ReasonForm) {
    ensureInitialised();
    if (lines[lineIndex(port)].connected) {
        if (size > 0) text[0] = '\0';
        return false;
    }
    if (size > 0)
        snprintf(text, static_cast<size_t>(size), "COM%d (simulated): not connected", port);
    return true;
}

void simSetPortObserver(void (*observer)(void *context), void *context) {
    portObserver = observer;
    portObserverContext = context;
}

// Also drops the observer, hooks and peers, so a test installs them after the reset. Logs and
// queue are emptied by their counts alone; old entries stay in the arrays until overwritten.
void simPortsReset() {
    initialised = true;
    portObserver = nullptr;
    portObserverContext = nullptr;
    trace = false;
    traceHook = nullptr;
    noteHook = nullptr;
    for (int i = 0; i < 2; i++) {
        breakFrom[i] = 0;
        refusesBreak[i] = false;
        readsBack110[i] = false;
        nextBreakDelay[i][0] = nextBreakDelay[i][1] = 0;
        SimPortLine *l = &lines[i];
        l->port = i + 1;
        l->connected = true;
        // Divisor 12 is 115200 / 12 = 9600 bit/s, and 0x03 is 8 data bits, no parity, 1 stop bit.
        l->byteMicros = uartByteMicros(0x0C, 0x03);
        l->lastComplete = 0;
        l->queueCount = 0;
        l->logCount = 0;
        l->modemLogCount = 0;
        l->deviceLogCount = 0;
        l->breakStart = 0;
        l->modem = 0;
        l->delivery = kExactDelivery;
        handOverStart(&l->handOver, kExactDelivery.seed);
        l->peer = nullptr;
        l->peerContext = nullptr;
        // The line passed here comes back as the first argument of every operation in kSimLineOps.
        uartInit(&uarts[i], &kSimLineOps, l, &kSimClock);
    }
}

// Only the pointers are kept, so peer and context must live as long as they are plugged in.
void simSetLinePeer(int port, const SimLinePeer *peer, void *context) {
    ensureInitialised();
    lines[lineIndex(port)].peer = peer;
    lines[lineIndex(port)].peerContext = context;
}

void simSetLineTrace(bool on) {
    trace = on;
}

void simSetLineConnected(int port, bool connected) {
    ensureInitialised();
    lines[lineIndex(port)].connected = connected;
    // Bytes still on their way are lost; the peer stays plugged in for a later reconnection.
    if (!connected) lines[lineIndex(port)].queueCount = 0;
}

// Gives the live array, not a copy: later traffic adds to it and a reset starts it over, so the
// count holds only for the moment of the call.
int simLineLog(int port, const SimLineByte **bytes) {
    ensureInitialised();
    *bytes = lines[lineIndex(port)].log;
    return lines[lineIndex(port)].logCount;
}

void simSetDelivery(int port, const SimDelivery &delivery) {
    ensureInitialised();
    SimPortLine *l = &lines[lineIndex(port)];
    l->delivery = delivery;
    // Restarting from the seed makes the jitter repeatable. Bytes already queued keep the
    // hand-over times they have.
    handOverStart(&l->handOver, delivery.seed);
}

uint8_t simModemLines(int port) {
    ensureInitialised();
    return lines[lineIndex(port)].modem;
}

int simModemLog(int port, const SimModemChange **changes) {
    ensureInitialised();
    *changes = lines[lineIndex(port)].modemLog;
    return lines[lineIndex(port)].modemLogCount;
}

void simSetLineBreakFrom(int port, uint16_t divisor) {
    ensureInitialised();
    // The shaper acts on the divisor; the copy in breakFrom is what portWakeup reports from.
    shaperSetBreakFrom(&uarts[lineIndex(port)].shaper, divisor);
    breakFrom[lineIndex(port)] = divisor;
}

void simSetLineRefusesBreak(int port, bool readsBack) {
    ensureInitialised();
    // Stays set until simPortsReset.
    refusesBreak[lineIndex(port)] = true;
    readsBack110[lineIndex(port)] = readsBack;
    shaperSetBytesIfRefused(&uarts[lineIndex(port)].shaper, readsBack);
}

void simDelayNextBreak(int port, bool on, uint32_t micros) {
    ensureInitialised();
    // A second call before that break replaces the first delay.
    nextBreakDelay[lineIndex(port)][on ? 1 : 0] = micros;
}

int simDeviceLog(int port, const SimDeviceEvent **events) {
    ensureInitialised();
    *events = lines[lineIndex(port)].deviceLog;
    return lines[lineIndex(port)].deviceLogCount;
}

void portSetTraceHook(PortTraceHook hook) {
    traceHook = hook;
}

void portSetTraceNoteHook(PortTraceNoteHook hook) {
    noteHook = hook;
}

void portTraceNote(int port, const char *text) {
    if (noteHook) noteHook(port, text, simNowMicros());
}

// The simulated device makes every speed unless simSetLineBreakFrom said otherwise; one that
// refused a break (simSetLineRefusesBreak) makes bytes instead where it reads 110 bit/s back.
const PortWakeup *portWakeup(int port) {
    // One entry per port, rebuilt at each call, so an earlier result for the same port changes
    // with it.
    static PortWakeup wakeups[2];
    int i = lineIndex(port);
    PortWakeup *w = &wakeups[i];
    bool breaks = breakFrom[i] != 0;
    // Known only once a break has been tried; until then the timed break is reported even for a
    // line that will refuse it.
    bool refused = breaks && uarts[i].shaper.breakRefused;
    // 110 where bytes can be sent at that speed, which holds without a break threshold or when the
    // device reads the speed back; otherwise 0.
    int readBack = !breaks || readsBack110[i] ? 110 : 0;
    *w = PortWakeup{breaks ? WakeupTimedBreak : WakeupBytes, readBack, ""};
    if (!breaks)
        snprintf(w->reason, sizeof w->reason,
                 "bytes at 110 bit/s: the simulated device makes it exactly");
    else if (!refused)
        snprintf(w->reason, sizeof w->reason,
                 "timed break: the simulated device cannot make 110 bit/s");
    else if (readsBack110[i])
        *w = PortWakeup{WakeupBytes, readBack,
                        "bytes at 110 bit/s: the simulated device refused the break and reads "
                        "back 110 bit/s"};
    else
        snprintf(w->reason, sizeof w->reason, "none: %s (the simulated device refused the break)",
                 kCannotWakeReason);
    // The entry was filled in as a timed break above; refused and with no speed to fall back on,
    // no method is left.
    if (refused && !readsBack110[i]) w->method = WakeupNone;
    return w;
}

SerialProblem portOpenProblem(int port, bool *joinDialout) {
    ensureInitialised();
    *joinDialout = false;
    return lines[lineIndex(port)].connected ? SerialProblemNone : SerialProblemNotFound;
}

// The line's own format, as a device reports it.
int portOpenState(int port, PortOpenState *state) {
    ensureInitialised();
    if (!lines[lineIndex(port)].connected) return kPortNotOpen;
    const Uart8250 &u = uarts[lineIndex(port)];
    uint32_t divisor = static_cast<uint32_t>(u.dll | u.dlm << 8);
    // A divisor of 0 counts as 65536, which also keeps the division below from failing.
    if (divisor == 0) divisor = 65536;
    // Indexed by bits 3 to 5 of lcr. Bit 3 switches parity on, so every even index is N. For lcr
    // 0x1B the index is 3, which gives E, with 5 + 3 = 8 data bits.
    static const char kParity[] = {'N', 'O', 'N', 'E', 'N', 'M', 'N', 'S'};
    *state = PortOpenState{true,
                           static_cast<int>(115200 / divisor),
                           5 + (u.lcr & 0x03),
                           kParity[(u.lcr >> 3) & 0x07],
                           u.lcr & 0x04 ? 2 : 1,
                           LowLatencyNotOffered,
                           -1};
    return 0;
}
