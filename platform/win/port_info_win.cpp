// What Windows can tell of a COM port's device beyond which one it is and its facts
// (port_info_device.cpp): what can be known of its permissions and holders.
#include "platform/port_info.h"

#include <cerrno>
#include <cstring>

#include "platform/win/serial_win.h"
#include "platform/win/serial_win_facts.h"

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
