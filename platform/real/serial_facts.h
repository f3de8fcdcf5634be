// What the system says about a serial device: what the path resolves to, its driver, the USB
// adapter behind it and its latency timer, read from sysfs. kq57 decides from these how to
// make the 110 bit/s wake-up on the device; kq57-prog check shows them.
#pragma once
#include <cstdint>

#include "platform/serial.h" // serialFactsFor, serialWakeupFor, serialWakeupAfterRefusedBreak

// serialFactsFor reads /sys unless serialFactsSetRoot named another tree (tests).
void serialFactsSetRoot(const char *sysRoot); // nullptr: the real /sys

// serialWakeupAfterRefusedBreak (error: the errno of the refusal): bytes at 110 bit/s where
// the device reads that speed back and its driver is not known to make another one meanwhile,
// else none.
