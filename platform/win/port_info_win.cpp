// What Windows says about a COM port as kq57-prog sees it: which device it opens, the
// device's facts, and what can be known of its permissions and holders.
#include "platform/port_info.h"

#include <cerrno>
#include <cstring>

#include "platform/win/serial_win.h"
#include "platform/win/serial_win_facts.h"

void portUseDevicePath(int port, const char *path) {
    serialUseDevicePath(port, path);
}

const char *portDevicePath(int port) {
    return serialDevicePath(port);
}

SerialDeviceSource portDeviceSource(int port, char *shown, int size) {
    return serialDeviceSource(port, shown, size);
}

const char *portEntryName(int port) {
    return serialEntryName(port);
}

const char *portName(int port) {
    return serialPortName(port);
}

void portFacts(int port, SerialFacts *facts) {
    serialFactsFor(serialDevicePath(port), facts);
}

// A COM port has no mode bits, owner or group a user is given, and Windows does not tell
// which program has one open: whether the program may use it shows at the opening
// (ERROR_ACCESS_DENIED there means another program has it). The programs that take new serial
// ports on Linux do not run on Windows.
PortFindings portFindings() {
    return PortFindings{false, false, false};
}

// Not shown (portFindings): whether the name leads to a device at all.
void portPermissions(int port, PortPermissions *p) {
    *p = PortPermissions{};
    SerialFacts facts;
    serialFactsFor(serialDevicePath(port), &facts);
    if (facts.resolved[0] == '\0') {
        p->error = ENOENT;
        return;
    }
    p->allowed = true;
    p->dialout = DialoutNone;
}

// Windows does not tell which program has a COM port open.
int portHolders(int, PortHolder *, int) {
    return 0;
}

// Nor which other programs have it open (none can while this one has it: it is opened
// exclusively).
void portOpeners(int, PortOpeners *openers) {
    *openers = PortOpeners{};
}

// The programs known to take serial ports on Linux do not run on Windows.
int processRunning(const char *) {
    return 0;
}
