// The wake-up of a device whose driver refused a timed break, one rule for every system: bytes
// at 110 bit/s where the device reads that speed back after it was set to it and its driver is
// not known to make another one meanwhile, else none. Each system's facts file gives what it
// knows of the device (serialWakeupAfterRefusedBreak).
#pragma once

#include "platform/port_info.h" // WakeupMethod

struct RefusedBreakFacts {
    const char *driver;        // as the system names it ("" where it names none)
    bool makesAnotherSpeed;    // the driver is known to make another speed when asked for 110
    int readBackBitsPerSecond; // after 110 bit/s (0: none the device reported)
    const char *refusal;       // the system's text of the refusal (nullptr: asked beforehand)
};

// The wake-up, and in why (when size > 0) the reason for the trace and the check.
WakeupMethod wakeupAfterRefusedBreak(const RefusedBreakFacts &facts, char *why, int size);
