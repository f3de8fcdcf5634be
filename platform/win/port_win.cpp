// Windows COM ports: the software 8250 of each port in front of a COM port device.
#include "platform/port.h"
#include "platform/port_backend.h"
#include "platform/port_info.h"
#include "platform/port_trace.h"

#include "platform/clock.h"
#include "platform/pc.h"
#include "platform/uart8250.h"
#include "platform/win/port_wait_win.h"
#include "platform/win/serial_win.h"
#include "platform/win/serial_win_facts.h"

#include <cstdio>
#include <cstdlib>

namespace {

SerialDevice devices[2];
Uart8250 uarts[2];
bool initialised = false;
PortTraceHook traceHook = nullptr;
PortTraceNoteHook noteHook = nullptr;
unsigned wakeupChosenAt[2]; // the device's opening the wake-up was chosen for
PortWakeup wakeups[2];
SerialDevice *lastLookedAt = nullptr; // the device the program last read or waited on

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
    return dev(line)->h != INVALID_HANDLE_VALUE;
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
    lastLookedAt = dev(line);
    int n = serialRead(dev(line), bytes, max);
    uint64_t now = traceHook && n > 0 ? clockMicros() : 0;
    for (int i = 0; i < n; i++) {
        times[i] = 0; // the driver does not say when they came
        if (traceHook) traceHook(dev(line)->port, false, bytes[i], now);
    }
    return n;
}
void lineWait(void *line, uint64_t deadline, bool watch) {
    lastLookedAt = dev(line);
    serialWait(dev(line), deadline, watch);
}
// A refused break leaves the device without a wake-up (the shaper sends none of the zeros):
// the port says so from then on.
void breakRefused(int index, const char *reason) {
    PortWakeup *w = &wakeups[index];
    if (w->method != WakeupTimedBreak) return;
    w->method = WakeupNone;
    snprintf(w->reason, sizeof w->reason, "none: %s (the driver refused the break: %s)",
             kCannotWakeReason, reason);
    char text[sizeof w->reason + 16];
    snprintf(text, sizeof text, "wake-up: %s", w->reason);
    note(devices[index].port, text);
}

// The trace notes each break at the moment it was asked for, with the time its driver took.
bool lineSetBreak(void *line, bool on) {
    uint64_t at = clockMicros();
    int result = serialSetBreak(dev(line), on);
    uint64_t took = clockMicros() - at;
    char reason[128] = "";
    if (result != kSerialOk) serialErrorText(static_cast<DWORD>(-result), reason, sizeof reason);
    if (noteHook) {
        char text[192];
        snprintf(text, sizeof text, "%s (%.3f ms)%s%s", on ? "break on" : "break off",
                 took / 1000.0, result != kSerialOk ? ": " : "", reason);
        noteHook(dev(line)->port, text, at);
    }
    if (result != kSerialOk && on) breakRefused(dev(line) == &devices[1] ? 1 : 0, reason);
    return result == kSerialOk;
}

const UartLineOps kDeviceOps = {lineOpen,      lineIsOpen,        lineSetFormat, lineSetModemLines,
                                lineWriteByte, lineReadAvailable, lineWait,      lineSetBreak};
const UartClock kClock = {clockMicros, clockMicrosToNextTick};

void ensureInitialised() {
    if (initialised) return;
    initialised = true;
    for (int i = 0; i < 2; i++) {
        serialInit(&devices[i], i + 1);
        uartInit(&uarts[i], &kDeviceOps, &devices[i], &kClock);
        uarts[i].keepInStepWhenAway = true; // the driver buffers what comes meanwhile
    }
}

SerialDevice *deviceOf(int port) {
    ensureInitialised();
    return &devices[port == 2 ? 1 : 0];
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

HANDLE winPortWaitHandle() {
    if (!initialised) return nullptr;
    SerialDevice *d = lastLookedAt;
    if (d == nullptr || d->h == INVALID_HANDLE_VALUE)
        d = devices[0].h != INVALID_HANDLE_VALUE ? &devices[0] : &devices[1];
    return serialWatchHandle(d);
}

SerialProblem portOpenProblem(int port, bool *joinDialout) {
    *joinDialout = false; // Windows has no such group
    return deviceOf(port)->problem;
}

namespace {

struct ParityLetter {
    BYTE parity;
    char letter;
};
const ParityLetter kParityLetters[] = {
    {NOPARITY, 'N'}, {ODDPARITY, 'O'}, {EVENPARITY, 'E'}, {MARKPARITY, 'M'}, {SPACEPARITY, 'S'}};

} // namespace

int portOpenState(int port, PortOpenState *state) {
    SerialDevice *d = deviceOf(port);
    HANDLE h = d->h;
    if (h == INVALID_HANDLE_VALUE) return kPortNotOpen;
    DCB now;
    now.DCBlength = sizeof now;
    state->settingsKnown = GetCommState(h, &now) != 0;
    if (state->settingsKnown) {
        state->bitsPerSecond = static_cast<int>(now.BaudRate);
        state->dataBits = now.ByteSize;
        state->parity = '?';
        for (const ParityLetter &p : kParityLetters)
            if (p.parity == now.Parity) state->parity = p.letter;
        state->stopBits = now.StopBits == ONESTOPBIT ? 1 : 2; // 1.5 counts as 2, as on Linux
    }
    // USB adapters' latency is the driver's setting (the latency timer); there is no request.
    state->lowLatency = LowLatencyNotOffered;
    SerialFacts facts;
    serialFactsFor(serialDevicePath(port), &facts);
    state->latencyTimerMs = facts.latencyTimerMs;
    return 0;
}

bool portProblem(int port, char *text, int size, ReasonForm form) {
    return serialProblemText(deviceOf(port), text, size, form);
}
