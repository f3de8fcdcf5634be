// What the system says about a serial device: what the path resolves to, its driver, the USB
// adapter behind it and its latency timer, read from sysfs. kq57 decides from these how to
// make the 110 bit/s wake-up on the device; kq57-prog check shows them.
#pragma once
#include <cstdint>

constexpr int kFactTextSize = 128;

struct SerialFacts {
    char path[kFactTextSize];     // as given (COM1, /dev/serial/by-id/...)
    char resolved[kFactTextSize]; // where its symlinks lead (/dev/ttyUSB0), also to a missing
                                  // node; "" when path itself does not exist
    char ttyName[32];             // the kernel's name (ttyUSB0), "" when unknown
    char driver[32];              // the driver's name in sysfs (ftdi_sio, serial), "" unknown
    bool pseudoTerminal;          // a pty: no driver, no breaks, no modem lines
    bool usb;                     // a USB adapter: the ids below are known
    uint16_t vendorId, productId, bcdDevice;
    char manufacturer[kFactTextSize], product[kFactTextSize];
    char chip[32];       // the chip where the driver and ids tell it (FT232R), else ""
    int latencyTimerMs;  // the adapter's latency timer, -1 where it has none
};

enum WakeupMethod {
    WakeupBytes,      // six 0x00 bytes at 110 bit/s: the port makes that speed exactly
    WakeupTimedBreak, // the same low and high times made with break at the transfer speed
};

// Fills facts for path. Reads /sys unless serialFactsSetRoot named another tree (tests).
void serialFactsFor(const char *path, SerialFacts *facts);
void serialFactsSetRoot(const char *sysRoot); // nullptr: the real /sys

// The wake-up for a device with these facts, given the speed (bit/s) the device reported after
// it was set to 110 bit/s (0: not known). why gets a short reason for the trace and the check.
WakeupMethod serialWakeupFor(const SerialFacts *facts, int readBackBitsPerSecond, char *why,
                             int size);
