// Real COM ports: the software 8250 of each port in front of a POSIX serial device.
#include "platform/port.h"
#include "platform/real/port_away.h"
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
                                lineWriteByte, lineReadAvailable, lineWait};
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

Uart8250 *uartAt(uint16_t address) {
    ensureInitialised();
    uint16_t base = address & ~7u;
    if (base == 0x3F8) return &uarts[0];
    if (base == 0x2F8) return &uarts[1];
    return nullptr;
}

} // namespace

uint8_t portIn(uint16_t address) {
    Uart8250 *u = uartAt(address);
    return u ? uartRead(u, address & 7) : 0xFF; // nothing answers elsewhere
}

void portOut(uint16_t address, uint8_t value) {
    Uart8250 *u = uartAt(address);
    if (u) uartWrite(u, address & 7, value);
}

void portIdle(uint16_t base) {
    Uart8250 *u = uartAt(base);
    if (u) {
        uartIdle(u);
    } else {
        clockSleepMicros(clockMicrosToNextTick());
    }
}

void portSetTraceHook(PortTraceHook hook) {
    traceHook = hook;
}

void portsAwayUntil(uint64_t micros) {
    if (!initialised) return;
    for (Uart8250 &u : uarts) uartAwayUntil(&u, micros);
}

uint64_t portQuietSince(uint16_t base) {
    Uart8250 *u = uartAt(base);
    return u ? uartQuietSince(u) : 0;
}

uint64_t portThrEmptySince(uint16_t base) {
    Uart8250 *u = uartAt(base);
    return u ? uartThrEmptySince(u) : 0;
}

void portsRelease() {
    if (!initialised) return;
    for (SerialDevice &d : devices) serialClose(&d);
}

int portProblem(int port, char *text, int size) {
    ensureInitialised();
    return serialProblemText(&devices[port == 2 ? 1 : 0], text, size);
}
