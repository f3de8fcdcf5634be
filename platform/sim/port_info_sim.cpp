// The simulated ports' devices as a program that looks at them sees them: no device node, no
// driver, and nobody else on the line unless a test puts other programs on it.
#include "platform/port_info.h"
#include "platform/sim/sim_control.h"
#include "platform/sim/sim_internal.h"

#include <cstdio>
#include <cstring>

namespace {

char chosen[2][kSerialPathSize];
PortOpeners openers[2]; // as a test sets them

int lineIndex(int port) {
    // Any port other than 2 uses slot 0, so the index stays inside the array.
    return port == 2 ? 1 : 0;
}

} // namespace

void simPortInfoReset() {
    chosen[0][0] = chosen[1][0] = '\0';
    openers[0] = openers[1] = PortOpeners{};
}

void simSetPortOpeners(int port, const PortOpeners *o) {
    openers[lineIndex(port)] = o ? *o : PortOpeners{};
}

void portUseDevicePath(int port, const char *path) {
    // A path of kSerialPathSize characters or more is shortened to fit with its terminator.
    snprintf(chosen[lineIndex(port)], kSerialPathSize, "%s", path);
}

const char *portDevicePath(int port) {
    // The caller gets a pointer into the static buffer, so a later portUseDevicePath or reset
    // changes the text behind it.
    if (chosen[lineIndex(port)][0]) return chosen[lineIndex(port)];
    return port == 2 ? "simulated COM2" : "simulated COM1";
}

SerialDeviceSource portDeviceSource(int port, char *shown, int size) {
    snprintf(shown, static_cast<size_t>(size), "%s", portDevicePath(port));
    return chosen[lineIndex(port)][0] ? SerialSourceChosen : SerialSourceDefault;
}

const char *portEntryName(int port) {
    return port == 2 ? "COM2" : "COM1";
}

void portFacts(int port, SerialFacts *facts) {
    *facts = SerialFacts{};
    snprintf(facts->path, sizeof facts->path, "%.*s", kFactTextSize - 1, portDevicePath(port));
    snprintf(facts->resolved, sizeof facts->resolved, "%.*s", kFactTextSize - 1,
             portDevicePath(port));
    snprintf(facts->driver, sizeof facts->driver, "simulated");
    facts->latencyTimerMs = -1;
}

// As the real platform of Linux.
PortFindings portFindings() {
    return PortFindings{true, true, true};
}

void portPermissions(int, PortPermissions *p) {
    *p = PortPermissions{0, "crw-rw----", "root", "dialout", true, DialoutMember};
}

const char *portName(int port) {
    return chosen[lineIndex(port)][0] ? chosen[lineIndex(port)] : portEntryName(port);
}

int portHolders(int, PortHolder *, int) {
    return 0;
}

void portOpeners(int port, PortOpeners *o) {
    *o = openers[lineIndex(port)];
}

int processRunning(const char *) {
    return 0;
}
