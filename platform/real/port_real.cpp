// Real COM ports: the software 8250 of each port in front of a POSIX serial device.
#include "platform/port.h"
#include "platform/port_backend.h"
#include "platform/real/port_device.h"
#include "platform/real/port_trace.h"

#include "platform/clock.h"
#include "platform/real/serial_device.h"
#include "platform/uart8250.h"

#include <cstdlib>

namespace {

SerialDevice devices[2];
Uart8250 uarts[2];
bool initialised = false;
PortTraceHook traceHook = nullptr;

SerialDevice *dev(void *line) {
    return static_cast<SerialDevice *>(line);
}

bool lineOpen(void *line) {
    if (!serialOpen(dev(line))) return false;
    static bool releaseAtExit = false;
    if (!releaseAtExit) releaseAtExit = atexit(portsRelease) == 0;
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

const UartLineOps kDeviceOps = {lineOpen,      lineIsOpen,        lineSetFormat, lineSetModemLines,
                                lineWriteByte, lineReadAvailable, lineWait,      nullptr};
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

void portsRelease() {
    if (!initialised) return;
    for (SerialDevice &d : devices) serialClose(&d);
}

const SerialDevice *portDevice(int port) {
    ensureInitialised();
    return &devices[port == 2 ? 1 : 0];
}

int portProblem(int port, char *text, int size) {
    ensureInitialised();
    return serialProblemText(&devices[port == 2 ? 1 : 0], text, size);
}
