// Windows's part of the COM ports (the rest is port_device.cpp): the two COM port devices,
// the handle the console's waits watch, and what the system tells of an open port.
#include "platform/port.h"
#include "platform/port_device.h"
#include "platform/port_info.h"

#include "platform/win/port_wait_win.h"
#include "platform/win/serial_win.h"
#include "platform/win/serial_win_facts.h"

namespace {

SerialDevice devices[2];

} // namespace

SerialDevice *portDeviceSlot(int index) {
    return &devices[index];
}

HANDLE winPortWaitHandle() {
    if (!portDevicesSetUp()) return nullptr;
    SerialDevice *d = portLastLookedAt();
    if (d == nullptr || d->h == INVALID_HANDLE_VALUE)
        d = devices[0].h != INVALID_HANDLE_VALUE ? &devices[0] : &devices[1];
    return serialWatchHandle(d);
}

SerialProblem portOpenProblem(int port, bool *joinDialout) {
    *joinDialout = false; // Windows has no such group
    return portDevice(port)->problem;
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
    SerialDevice *d = portDevice(port);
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
