// One POSIX serial device behind a COM port: the entry COM1 / COM2 in the working directory
// when there is one (usually a symlink), else /dev/ttyS0 / /dev/ttyS1. Any failure leaves the
// device closed, which the port then treats as a silent line.
#pragma once
#include <cstdint>
#include <termios.h>

#include "platform/port_info.h" // SerialProblem, kSerialPathSize
#include "platform/serial.h"

struct SerialDevice {
    int port;        // 1 or 2
    volatile int fd; // -1 while closed
    termios saved;   // the device's settings as found, given back on close
    termios current;
    bool noModemLines; // no DTR/RTS to drive (a pseudo-terminal)
    // The driver's flags as found, when low-latency mode was switched on (given back on close).
    bool lowLatencySet;
    int savedSerialFlags;
    SerialProblem problem;
    int problemErrno;
    bool joinDialout; // permission denied by the dialout group, which the user is not in
    char shownPath[kSerialPathSize]; // the device as the user knows it
    unsigned opens;                  // counts the openings: a new one may be another device
    volatile bool breakOn;           // break asserted (cleared on close)
};

// The calls both systems' devices take are in platform/serial.h; serialDevicePath is the path
// chosen, else the port's COMn entry, else its standard device, and serialProblemText names
// the device by its name under /dev or its file name ("COM1 (ttyUSB0): not found", "COM1: no
// permission - join the dialout group").

// Speed, character size, stop bits and parity of LCR bits 0..5 into t.
void serialFormatTermios(termios *t, uint16_t divisor, uint8_t lcr);

// The standard speed nearest to 115200 / divisor bit/s (a divisor of 0 counts as 65536).
speed_t serialSpeedFor(uint16_t divisor, int *bitsPerSecond);
// The bit/s of a standard speed code, 0 for one that is not in the table.
int serialBitsPerSecond(speed_t code);
