// The simulated ports' devices as a program that looks at them sees them: no device node, no
// driver, nobody else on the line.
#include "platform/port_info.h"
#include "platform/sim/sim_internal.h"

#include <cstdio>
#include <cstring>

namespace {

char chosen[2][kSerialPathSize];

int lineIndex(int port) {
    return port == 2 ? 1 : 0;
}

} // namespace

void simPortInfoReset() {
    chosen[0][0] = chosen[1][0] = '\0';
}

void portUseDevicePath(int port, const char *path) {
    snprintf(chosen[lineIndex(port)], kSerialPathSize, "%s", path);
}

const char *portDevicePath(int port) {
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

int portHolders(int, PortHolder *, int) {
    return 0;
}

int processRunning(const char *) {
    return 0;
}
