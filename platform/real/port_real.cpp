// Linux's part of the COM ports (the rest is port_device.cpp): the two POSIX serial devices
// and what the system tells of an open one.
#include "platform/real/port_real.h"
#include "platform/port.h"
#include "platform/port_device.h"
#include "platform/port_info.h"
#include "platform/port_trace.h"

#include "platform/real/serial_device.h"
#include "platform/real/serial_facts.h"

#include <linux/serial.h>
#include <sys/ioctl.h>

namespace {

SerialDevice devices[2];

} // namespace

SerialDevice *portDeviceSlot(int index) {
    return &devices[index];
}

void realLineReset() {
    portsRelease();
    portSetTraceHook(nullptr);
    portSetTraceNoteHook(nullptr);
    for (int port = 1; port <= 2; port++) serialUseDevicePath(port, "");
    serialFactsSetRoot(nullptr);
}

// joinDialout is worked out only when open() itself fails, so it has meaning only together with
// SerialProblemPermission.
SerialProblem portOpenProblem(int port, bool *joinDialout) {
    const SerialDevice *d = portDevice(port);
    *joinDialout = d->joinDialout;
    return d->problem;
}

int portOpenState(int port, PortOpenState *state) {
    SerialDevice *d = portDevice(port);
    if (d->fd < 0) return kPortNotOpen;
    termios t;
    // Asks the driver rather than reading d->current, so the state shows what the line really
    // uses. When this fails, the four settings below are not written and callers must look at
    // settingsKnown first.
    state->settingsKnown = tcgetattr(d->fd, &t) == 0;
    if (state->settingsKnown) {
        static const int kBits[] = {5, 6, 7, 8};
        static const tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
        state->dataBits = 8;
        for (int i = 0; i < 4; i++)
            if ((t.c_cflag & CSIZE) == kSizes[i]) state->dataBits = kBits[i];
        bool odd = (t.c_cflag & PARODD) != 0;
        // The reverse of serialFormatTermios: lcr 0x28 sets PARENB, CMSPAR and PARODD there and
        // reads back here as 'M'.
        state->parity = !(t.c_cflag & PARENB)  ? 'N'
                        : (t.c_cflag & CMSPAR) ? (odd ? 'M' : 'S')
                                               : (odd ? 'O' : 'E');
        state->stopBits = t.c_cflag & CSTOPB ? 2 : 1;
        // 0 when the speed is not one in the table of standard speeds.
        state->bitsPerSecond = serialBitsPerSecond(cfgetospeed(&t));
    }
    serial_struct ss;
    // serialOpen asks for the flag only where it was off, and lowLatencySet records that the
    // driver took the request. A flag that is on without it was therefore on before; one still off
    // was refused.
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
