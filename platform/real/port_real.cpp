// Real COM ports: the software 8250 of each port in front of a POSIX serial device.
#include "platform/port.h"
#include "platform/port_backend.h"
#include "platform/real/port_device.h"
#include "platform/real/port_trace.h"

#include "platform/clock.h"
#include "platform/pc.h"
#include "platform/real/serial_device.h"
#include "platform/real/serial_facts.h"
#include "platform/uart8250.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

SerialDevice devices[2];
Uart8250 uarts[2];
bool initialised = false;
PortTraceHook traceHook = nullptr;
PortTraceNoteHook noteHook = nullptr;
unsigned wakeupChosenAt[2]; // the device's opening the wake-up was chosen for
char wakeupWhy[2][160];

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
    int readBack = serialReadBackBitsPerSecond(d, kWakeUpDivisor);
    char *why = wakeupWhy[index];
    WakeupMethod method = serialWakeupFor(&facts, readBack, why, sizeof wakeupWhy[index]);
    shaperSetBreakFrom(&uarts[index].shaper, method == WakeupTimedBreak ? kWakeUpDivisor : 0);
    char text[200];
    snprintf(text, sizeof text, "wake-up: %s", why);
    note(d->port, text);
}

bool lineOpen(void *line) {
    if (!serialOpen(dev(line))) return false;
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
void lineSetBreak(void *line, bool on) {
    uint64_t at = clockMicros();
    int error = serialSetBreak(dev(line), on);
    if (!noteHook) return;
    char text[96];
    snprintf(text, sizeof text, "%s%s%s", on ? "break on" : "break off", error ? ": " : "",
             error ? strerror(error) : "");
    noteHook(dev(line)->port, text, at);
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

const char *portWakeupReason(int port) {
    return wakeupWhy[port == 2 ? 1 : 0];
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

SerialDevice *portDevice(int port) {
    ensureInitialised();
    return &devices[port == 2 ? 1 : 0];
}

int portProblem(int port, char *text, int size) {
    ensureInitialised();
    return serialProblemText(&devices[port == 2 ? 1 : 0], text, size);
}
