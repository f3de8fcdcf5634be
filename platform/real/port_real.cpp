// Real COM ports: the software 8250 of each port in front of a POSIX serial device.
#include "platform/real/port_real.h"
#include "platform/port.h"
#include "platform/port_backend.h"
#include "platform/port_info.h"
#include "platform/port_trace.h"

#include "platform/clock.h"
#include "platform/pc.h"
#include "platform/real/serial_device.h"
#include "platform/real/serial_facts.h"
#include "platform/uart8250.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <linux/serial.h>
#include <sys/ioctl.h>

namespace {

SerialDevice devices[2];
Uart8250 uarts[2];
bool initialised = false;
PortTraceHook traceHook = nullptr;
PortTraceNoteHook noteHook = nullptr;
unsigned wakeupChosenAt[2]; // the device's opening the wake-up was chosen for
PortWakeup wakeups[2];

SerialDevice *dev(void *line) {
    return static_cast<SerialDevice *>(line);
}

void note(int port, const char *text) {
    if (noteHook) noteHook(port, text, clockMicros());
}

// A device just opened (perhaps another one than before): the wake-up that what the system
// says of it calls for.
void chooseWakeup(int index) {
    SerialDevice *d = &devices[index];
    SerialFacts facts;
    serialFactsFor(serialDevicePath(d->port), &facts);
    PortWakeup *w = &wakeups[index];
    w->readBackBitsPerSecond = serialReadBackBitsPerSecond(d, kWakeUpDivisor);
    w->method = serialWakeupFor(&facts, w->readBackBitsPerSecond, w->reason, sizeof w->reason);
    shaperSetBreakFrom(&uarts[index].shaper, w->method == WakeupTimedBreak ? kWakeUpDivisor : 0);
    shaperSetBytesIfRefused(&uarts[index].shaper,
                            serialWakeupAfterRefusedBreak(&facts, w->readBackBitsPerSecond, 0,
                                                          nullptr, 0) == WakeupBytes);
    char text[sizeof w->reason + 16];
    snprintf(text, sizeof text, "wake-up: %s", w->reason);
    note(d->port, text);
}

bool lineOpen(void *line) {
    if (serialOpen(dev(line)) != kSerialOk) return false;
    static bool releaseAtExit = false;
    if (!releaseAtExit) releaseAtExit = atexit(portsRelease) == 0;
    int index = dev(line) == &devices[1] ? 1 : 0;
    if (wakeupChosenAt[index] != dev(line)->opens) {
        wakeupChosenAt[index] = dev(line)->opens;
        chooseWakeup(index);
    }
    return true;
}
bool lineIsOpen(void *line) {
    return dev(line)->fd >= 0;
}
void lineSetFormat(void *line, uint16_t divisor, uint8_t lcr) {
    serialSetFormat(dev(line), divisor, lcr);
}
void lineSetModemLines(void *line, uint8_t lines) {
    serialSetModemLines(dev(line), lines);
}
void lineWriteByte(void *line, uint8_t byte, uint64_t, uint64_t) {
    if (traceHook) traceHook(dev(line)->port, true, byte, clockMicros());
    serialWrite(dev(line), byte);
}
static_assert(kSerialGone == kLineGone);
int lineReadAvailable(void *line, uint8_t *bytes, uint64_t *times, int max, uint64_t) {
    int n = serialRead(dev(line), bytes, max);
    uint64_t now = traceHook && n > 0 ? clockMicros() : 0;
    for (int i = 0; i < n; i++) {
        times[i] = 0; // the device does not say when they came
        if (traceHook) traceHook(dev(line)->port, false, bytes[i], now);
    }
    return n;
}
void lineWait(void *line, uint64_t deadline, bool watch) {
    serialWait(dev(line), deadline, watch);
}
// The first refused break of a device's opening changes its wake-up (the shaper, told at the
// opening whether bytes would do, sends them from then on).
void breakRefused(int index, int error) {
    PortWakeup *w = &wakeups[index];
    if (w->method != WakeupTimedBreak) return;
    SerialFacts facts;
    serialFactsFor(serialDevicePath(devices[index].port), &facts);
    w->method = serialWakeupAfterRefusedBreak(&facts, w->readBackBitsPerSecond, error, w->reason,
                                              sizeof w->reason);
    char text[sizeof w->reason + 16];
    snprintf(text, sizeof text, "wake-up: %s", w->reason);
    note(devices[index].port, text);
}

// The trace notes each break at the moment it was asked for, with the time its driver took.
bool lineSetBreak(void *line, bool on) {
    uint64_t at = clockMicros();
    int result = serialSetBreak(dev(line), on);
    uint64_t took = clockMicros() - at;
    bool refused = result != kSerialOk;
    if (noteHook) {
        char text[96];
        snprintf(text, sizeof text, "%s (%.3f ms)%s%s", on ? "break on" : "break off",
                 took / 1000.0, refused ? ": " : "", refused ? strerror(-result) : "");
        noteHook(dev(line)->port, text, at);
    }
    if (refused && on) breakRefused(dev(line) == &devices[1] ? 1 : 0, -result);
    return !refused;
}

const UartLineOps kDeviceOps = {lineOpen,      lineIsOpen,        lineSetFormat, lineSetModemLines,
                                lineWriteByte, lineReadAvailable, lineWait,      lineSetBreak};
const UartClock kRealClock = {clockMicros, clockMicrosToNextTick};

void ensureInitialised() {
    if (initialised) return;
    initialised = true;
    for (int i = 0; i < 2; i++) {
        serialInit(&devices[i], i + 1);
        uartInit(&uarts[i], &kDeviceOps, &devices[i], &kRealClock);
        uarts[i].keepInStepWhenAway = true; // the kernel buffers what comes meanwhile
    }
}

} // namespace

Uart8250 *backendUart(int index) {
    ensureInitialised();
    return &uarts[index];
}

void backendBeforeAccess(bool) {}

void backendIdleToNextTick() {
    clockSleepMicros(clockMicrosToNextTick());
}

void portSetTraceHook(PortTraceHook hook) {
    traceHook = hook;
}

void portSetTraceNoteHook(PortTraceNoteHook hook) {
    noteHook = hook;
}

void portTraceNote(int port, const char *text) {
    note(port, text);
}

const PortWakeup *portWakeup(int port) {
    return &wakeups[port == 2 ? 1 : 0];
}

void portsRelease() {
    if (!initialised) return;
    for (SerialDevice &d : devices) serialClose(&d);
}

void realLineReset() {
    portsRelease();
    traceHook = nullptr;
    noteHook = nullptr;
    for (int port = 1; port <= 2; port++) serialUseDevicePath(port, "");
    serialFactsSetRoot(nullptr);
}

SerialProblem portOpenProblem(int port, bool *joinDialout) {
    ensureInitialised();
    const SerialDevice &d = devices[port == 2 ? 1 : 0];
    *joinDialout = d.joinDialout;
    return d.problem;
}

int portOpenState(int port, PortOpenState *state) {
    ensureInitialised();
    SerialDevice *d = &devices[port == 2 ? 1 : 0];
    if (d->fd < 0) return kPortNotOpen;
    termios t;
    state->settingsKnown = tcgetattr(d->fd, &t) == 0;
    if (state->settingsKnown) {
        static const int kBits[] = {5, 6, 7, 8};
        static const tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
        state->dataBits = 8;
        for (int i = 0; i < 4; i++)
            if ((t.c_cflag & CSIZE) == kSizes[i]) state->dataBits = kBits[i];
        bool odd = (t.c_cflag & PARODD) != 0;
        state->parity = !(t.c_cflag & PARENB)  ? 'N'
                        : (t.c_cflag & CMSPAR) ? (odd ? 'M' : 'S')
                                               : (odd ? 'O' : 'E');
        state->stopBits = t.c_cflag & CSTOPB ? 2 : 1;
        state->bitsPerSecond = serialBitsPerSecond(cfgetospeed(&t));
    }
    serial_struct ss;
    if (ioctl(d->fd, TIOCGSERIAL, &ss) != 0)
        state->lowLatency = LowLatencyNotOffered;
    else if (ss.flags & ASYNC_LOW_LATENCY)
        state->lowLatency = d->lowLatencySet ? LowLatencySwitchedOn : LowLatencyWasOn;
    else
        state->lowLatency = LowLatencyRefused;
    SerialFacts facts;
    serialFactsFor(serialDevicePath(port), &facts);
    state->latencyTimerMs = facts.latencyTimerMs;
    return 0;
}

bool portProblem(int port, char *text, int size, ReasonForm form) {
    ensureInitialised();
    return serialProblemText(&devices[port == 2 ? 1 : 0], text, size, form);
}
