// One POSIX serial device behind a COM port: the entry COM1 / COM2 in the working directory
// when there is one (usually a symlink), else /dev/ttyS0 / /dev/ttyS1. Any failure leaves the
// device closed, which the port then treats as a silent line.
#pragma once
#include <cstdint>
#include <termios.h>

#include "platform/port_info.h" // SerialProblem, SerialDeviceSource, kSerialPathSize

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

void serialInit(SerialDevice *d, int port);
// Makes port use path instead of its COMn entry or standard device (kq57-prog --port DEVICE).
void serialUseDevicePath(int port, const char *path);
// The path port opens: the one chosen, else its COMn entry, else its standard device.
const char *serialDevicePath(int port);
// Results of the operations below that can fail.
constexpr int kSerialOk = 0;
constexpr int kSerialFailed = -1; // the device stays closed; problem says why
constexpr int kSerialGone = -1;   // the device has gone away (now closed)
// kSerialOk, or kSerialFailed.
int serialOpen(SerialDevice *d);
// Gives the device back as it was found and closes it. Async-signal-safe, idempotent.
void serialClose(SerialDevice *d);
void serialSetFormat(SerialDevice *d, uint16_t divisor, uint8_t lcr);
// Speed, character size, stop bits and parity of LCR bits 0..5 into t.
void serialFormatTermios(termios *t, uint16_t divisor, uint8_t lcr);
void serialSetModemLines(SerialDevice *d, uint8_t lines);
// Break on (the line held low) or off. A pseudo-terminal takes it and does nothing. kSerialOk,
// or the errno of a driver that refused, negated.
int serialSetBreak(SerialDevice *d, bool on);
// The speed in bit/s the device reports after it was set to 115200 / divisor bit/s (0 when it
// reports none of the standard speeds, or refuses); the device's settings are given back.
int serialReadBackBitsPerSecond(SerialDevice *d, uint16_t divisor);
void serialWrite(SerialDevice *d, uint8_t byte);
// Takes what has come in, without waiting: the count, or kSerialGone.
int serialRead(SerialDevice *d, uint8_t *bytes, int max);
// Until the deadline (clockMicros time), or until the device is readable if watch.
void serialWait(SerialDevice *d, uint64_t deadlineMicros, bool watch);
// Whether the device has a problem, and which (as portProblem).
bool serialProblemText(const SerialDevice *d, char *text, int size);

// Where the device of port comes from, as the next opening would find it: the path given
// by serialUseDevicePath, the COMn entry in the working directory, or the standard device.
// shown receives the device as the user knows it (where the entry points).
SerialDeviceSource serialDeviceSource(int port, char *shown, int size);
const char *serialEntryName(int port); // "COM1" or "COM2"
const char *serialPortName(int port);  // the chosen device, else the entry name

// The standard speed nearest to 115200 / divisor bit/s (a divisor of 0 counts as 65536).
speed_t serialSpeedFor(uint16_t divisor, int *bitsPerSecond);
// The bit/s of a standard speed code, 0 for one that is not in the table.
int serialBitsPerSecond(speed_t code);
