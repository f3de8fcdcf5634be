// What the system says about a serial device: what the path resolves to, its driver, the USB
// adapter behind it and its latency timer, read from sysfs. kq57 decides from these how to
// make the 110 bit/s wake-up on the device; kq57-prog check shows them.
#pragma once
#include <cstdint>

#include "platform/port_info.h" // SerialFacts, WakeupMethod

// Fills facts for path. Reads /sys unless serialFactsSetRoot named another tree (tests).
void serialFactsFor(const char *path, SerialFacts *facts);
void serialFactsSetRoot(const char *sysRoot); // nullptr: the real /sys

// The wake-up for a device with these facts, given the speed (bit/s) the device reported after
// it was set to 110 bit/s (0: not known). why gets a short reason for the trace and the check.
WakeupMethod serialWakeupFor(const SerialFacts *facts, int readBackBitsPerSecond, char *why,
                             int size);
// The wake-up once the device refused a timed break (error: its errno; 0 to ask beforehand):
// bytes at 110 bit/s where it reads that speed back and its driver is not known to make another
// one meanwhile, else none.
WakeupMethod serialWakeupAfterRefusedBreak(const SerialFacts *facts, int readBackBitsPerSecond,
                                           int error, char *why, int size);
