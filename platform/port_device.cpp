// COM ports in front of serial devices: the software 8250 of each port, the trace of what
// passes its line, and the wake-up each opening of its device calls for.
#include "platform/port_device.h"
#include "platform/port.h"
#include "platform/port_backend.h"
#include "platform/port_info.h"
#include "platform/port_notes.h"
#include "platform/port_trace.h"

#include "platform/clock.h"
#include "platform/pc.h"
#include "platform/serial.h"
#include "platform/uart8250.h"

#include <cstdlib>

namespace {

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

int indexOf(void *line) {
    return dev(line) == portDeviceSlot(1) ? 1 : 0;
}

void note(int port, const char *text) {
    if (noteHook) noteHook(port, text, clockMicros());
}

void noteWakeup(int index) {
    char text[sizeof wakeups[index].reason + 16];
    portWakeupNote(text, sizeof text, wakeups[index].reason);
    note(index + 1, text);
}

// A device just opened (perhaps another one than before): the wake-up that what the system
// says of it calls for, and whether bytes would do should it refuse a break.
void chooseWakeup(int index) {
    SerialDevice *d = portDeviceSlot(index);
    SerialFacts facts;
    serialFactsFor(serialDevicePath(index + 1), &facts);
    PortWakeup *w = &wakeups[index];
    w->readBackBitsPerSecond = serialReadBackBitsPerSecond(d, kWakeUpDivisor);
    w->method = serialWakeupFor(&facts, w->readBackBitsPerSecond, w->reason, sizeof w->reason);
    shaperSetBreakFrom(&uarts[index].shaper, w->method == WakeupTimedBreak ? kWakeUpDivisor : 0);
    shaperSetBytesIfRefused(&uarts[index].shaper,
                            serialWakeupAfterRefusedBreak(&facts, w->readBackBitsPerSecond, 0,
                                                          nullptr, 0) == WakeupBytes);
    noteWakeup(index);
}

bool lineOpen(void *line) {
    if (serialOpen(dev(line)) != kSerialOk) return false;
    static bool releaseAtExit = false;
    if (!releaseAtExit) releaseAtExit = atexit(portsRelease) == 0;
    int index = indexOf(line);
    if (wakeupChosenAt[index] != serialOpenings(dev(line))) {
        wakeupChosenAt[index] = serialOpenings(dev(line));
        chooseWakeup(index);
    }
    return true;
}
bool lineIsOpen(void *line) {
    return serialIsOpen(dev(line));
}
void lineSetFormat(void *line, uint16_t divisor, uint8_t lcr) {
    serialSetFormat(dev(line), divisor, lcr);
}
void lineSetModemLines(void *line, uint8_t lines) {
    serialSetModemLines(dev(line), lines);
}
void lineWriteByte(void *line, uint8_t byte, uint64_t, uint64_t) {
    if (traceHook) traceHook(indexOf(line) + 1, true, byte, clockMicros());
    serialWrite(dev(line), byte);
}
static_assert(kSerialGone == kLineGone);
int lineReadAvailable(void *line, uint8_t *bytes, uint64_t *times, int max, uint64_t) {
    lastLookedAt = dev(line);
    int n = serialRead(dev(line), bytes, max);
    uint64_t now = traceHook && n > 0 ? clockMicros() : 0;
    int port = indexOf(line) + 1;
    for (int i = 0; i < n; i++) {
        times[i] = 0; // the device does not say when they came
        if (traceHook) traceHook(port, false, bytes[i], now);
    }
    return n;
}
void lineWait(void *line, uint64_t deadline, bool watch) {
    lastLookedAt = dev(line);
    serialWait(dev(line), deadline, watch);
}
// The first refused break of a device's opening changes its wake-up (the shaper, told at the
// opening whether bytes would do, sends them from then on or none of the zeros).
void breakRefused(int index, int error) {
    PortWakeup *w = &wakeups[index];
    if (w->method != WakeupTimedBreak) return;
    SerialFacts facts;
    serialFactsFor(serialDevicePath(index + 1), &facts);
    w->method = serialWakeupAfterRefusedBreak(&facts, w->readBackBitsPerSecond, error, w->reason,
                                              sizeof w->reason);
    noteWakeup(index);
}

// The trace notes each break at the moment it was asked for, with the time its driver took.
bool lineSetBreak(void *line, bool on) {
    uint64_t at = clockMicros();
    int result = serialSetBreak(dev(line), on);
    uint64_t took = clockMicros() - at;
    bool refused = result != kSerialOk;
    char refusal[128] = "";
    if (refused) serialRefusalText(-result, refusal, sizeof refusal);
    if (noteHook) {
        char text[192];
        portBreakNote(text, sizeof text, on, took, refusal);
        noteHook(indexOf(line) + 1, text, at);
    }
    if (refused && on) breakRefused(indexOf(line), -result);
    return !refused;
}

const UartLineOps kDeviceOps = {lineOpen,      lineIsOpen,        lineSetFormat, lineSetModemLines,
                                lineWriteByte, lineReadAvailable, lineWait,      lineSetBreak};
const UartClock kClock = {clockMicros, clockMicrosToNextTick};

void ensureInitialised() {
    if (initialised) return;
    initialised = true;
    for (int i = 0; i < 2; i++) {
        serialInit(portDeviceSlot(i), i + 1);
        uartInit(&uarts[i], &kDeviceOps, portDeviceSlot(i), &kClock);
        uarts[i].keepInStepWhenAway = true; // the system buffers what comes meanwhile
    }
}

} // namespace

SerialDevice *portDevice(int port) {
    ensureInitialised();
    return portDeviceSlot(port == 2 ? 1 : 0);
}

bool portDevicesSetUp() {
    return initialised;
}

SerialDevice *portLastLookedAt() {
    return lastLookedAt;
}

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
    for (int i = 0; i < 2; i++) serialClose(portDeviceSlot(i));
}

bool portProblem(int port, char *text, int size, ReasonForm form) {
    return serialProblemText(portDevice(port), text, size, form);
}
