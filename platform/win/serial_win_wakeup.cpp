// Which wake-up a Windows COM port gets, from its driver service and the speed it read back.
#include "platform/win/serial_win_facts.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int kWakeUpBitsPerSecond = 110;

// What the drivers make of 110 bit/s, by service name (as the system spells them; compared
// without case, a prefix where prefix is set):
// - Serial: the inbox driver of the PC's 8250/16550 family. It sets the divisor the PC's own
//   UART is given, and the line runs at it when it reads 110 bit/s back.
// - FTDI, Silicon Labs, Prolific and WCH adapters make the speeds their chip's clock divides
//   down to, none of them 110 bit/s exactly (as ftdi_sio and cp210x on Linux), and usbser
//   (a CDC device) passes the speed on to a UART that is not known.
// Where bytes cannot be trusted, a timed break makes the same low and high times at the
// transfer speed (platform/line_shaper.h), through SetCommBreak and ClearCommBreak.
struct DriverWakeup {
    const char *service;
    bool prefix;
    bool makes110;
    const char *why; // after the service's name when it does not
};

const DriverWakeup kDrivers[] = {
    {"Serial", false, true, ""},
    {"FTSER2K", false, false, "(FTDI) cannot make 110 bit/s"},
    {"silabser", false, false, "(Silicon Labs) cannot make 110 bit/s (a CP2102 makes 300)"},
    {"Ser2pl", false, false, "(Prolific) cannot make 110 bit/s exactly"},
    {"Ser2pl64", false, false, "(Prolific) cannot make 110 bit/s exactly"},
    {"CH341SER_A64", false, false, "(WCH) cannot make 110 bit/s exactly"},
    {"CH341SER", false, false, "(WCH) cannot make 110 bit/s exactly"},
    {"wch", true, false, "(WCH) cannot make 110 bit/s exactly"},
    {"usbser", false, false, "(a USB CDC device) is not known to make 110 bit/s exactly"},
};

const DriverWakeup *driverFor(const char *service) {
    for (const DriverWakeup &d : kDrivers) {
        bool match = d.prefix ? _strnicmp(service, d.service, strlen(d.service)) == 0
                              : _stricmp(service, d.service) == 0;
        if (match) return &d;
    }
    return nullptr;
}

} // namespace

WakeupMethod serialWakeupFor(const SerialFacts *facts, int readBack, char *why, int size) {
    size_t n = size > 0 ? static_cast<size_t>(size) : 0;
    char text[160];
    WakeupMethod method = WakeupTimedBreak;
    const char *service = facts->driver;
    const DriverWakeup *known = driverFor(service);
    if (facts->ttyName[0] == '\0') {
        // No device behind the name: a port another program makes up, whose far end reads the
        // speed and follows it, as a pseudo-terminal's peer does.
        snprintf(text, sizeof text,
                 "bytes at 110 bit/s: the system lists no device for the port (a virtual port)");
        method = WakeupBytes;
    } else if (known == nullptr) {
        if (service[0] == '\0')
            snprintf(text, sizeof text,
                     "timed break: the driver is not known, so 110 bit/s is not sure");
        else
            snprintf(text, sizeof text, "timed break: %s is not known to make 110 bit/s exactly",
                     service);
    } else if (!known->makes110) {
        snprintf(text, sizeof text, "timed break: %s %s", service, known->why);
    } else if (readBack == 0) {
        snprintf(text, sizeof text, "timed break: %s did not report its speed after 110 bit/s",
                 service);
    } else if (readBack != kWakeUpBitsPerSecond) {
        snprintf(text, sizeof text, "timed break: %s reads back %d bit/s after 110 bit/s", service,
                 readBack);
    } else {
        snprintf(text, sizeof text, "bytes at 110 bit/s: %s (8250/16550 UART) reads back 110 bit/s",
                 service);
        method = WakeupBytes;
    }
    if (n) snprintf(why, n, "%s", text);
    return method;
}

// A refused break leaves the device without a wake-up (the shaper sends none of the zeros).
WakeupMethod serialWakeupAfterRefusedBreak(const SerialFacts *, int, int error, char *why,
                                           int size) {
    if (why != nullptr) {
        char refusal[128];
        serialRefusalText(error, refusal, sizeof refusal);
        snprintf(why, static_cast<size_t>(size), "none: %s (the driver refused the break: %s)",
                 kCannotWakeReason, refusal);
    }
    return WakeupNone;
}
