// A serial device behind a COM port, as each system's serial file gives it (Linux:
// platform/real/serial_device.h, Windows: platform/win/serial_win.h, each with its own
// SerialDevice): the calls the ports' shared code (port_device.cpp, port_info_device.cpp)
// makes on either. Any failure leaves the device closed, which the port then treats as a
// silent line.
#pragma once
#include <cstdint>

#include "platform/pc.h"        // ReasonForm
#include "platform/port_info.h" // SerialProblem, SerialDeviceSource, SerialFacts, WakeupMethod

struct SerialDevice;

void serialInit(SerialDevice *d, int port);
// Makes port use the device given instead of its own (kq57-prog --port DEVICE).
void serialUseDevicePath(int port, const char *path);
// The device port opens: the one chosen, else the port's own (see the system's file).
const char *serialDevicePath(int port);

// Results of the operations below that can fail.
constexpr int kSerialOk = 0;
constexpr int kSerialFailed = -1; // the device stays closed; problem says why
constexpr int kSerialGone = -1;   // the device has gone away (now closed)
// kSerialOk, or kSerialFailed.
int serialOpen(SerialDevice *d);
// Gives the device back as it was found and closes it. Safe from a signal handler or the
// console's control handler, and twice.
void serialClose(SerialDevice *d);
bool serialIsOpen(const SerialDevice *d);
// Counts the openings: a new one may be another device.
unsigned serialOpenings(const SerialDevice *d);
void serialSetFormat(SerialDevice *d, uint16_t divisor, uint8_t lcr);
void serialSetModemLines(SerialDevice *d, uint8_t lines);
// Break on (the line held low) or off: kSerialOk, or the system's error code of a driver that
// refused, negated.
int serialSetBreak(SerialDevice *d, bool on);
// The system's text for the error code of a driver's refusal.
void serialRefusalText(int error, char *text, int size);
// The speed in bit/s the device reads back after it was set to 115200 / divisor bit/s (0 when
// it reads back none it knows, or refuses); the device's settings are given back.
int serialReadBackBitsPerSecond(SerialDevice *d, uint16_t divisor);
void serialWrite(SerialDevice *d, uint8_t byte);
// Takes what has come in, without waiting: the count, or kSerialGone.
int serialRead(SerialDevice *d, uint8_t *bytes, int max);
// Until the deadline (clockMicros time), or until a byte may have come in if watch.
void serialWait(SerialDevice *d, uint64_t deadlineMicros, bool watch);
// Whether the device has a problem, and which (as portProblem). In short, in at most
// kShortReasonColumns: the device by the name the user knows, or the port alone where that
// does not fit.
bool serialProblemText(const SerialDevice *d, char *text, int size, ReasonForm form = ReasonFull);

// Where the device of port comes from, as the next opening would find it; shown receives the
// device as the user knows it.
SerialDeviceSource serialDeviceSource(int port, char *shown, int size);
const char *serialEntryName(int port); // "COM1" or "COM2"
const char *serialPortName(int port);  // the chosen device, else the entry name

// What the system says of the device path names (see the system's facts file).
void serialFactsFor(const char *path, SerialFacts *facts);
// The wake-up for a device with these facts, given the speed (bit/s) the device read back
// after it was set to 110 bit/s (0: not known). why gets a short reason for the trace and the
// check.
WakeupMethod serialWakeupFor(const SerialFacts *facts, int readBackBitsPerSecond, char *why,
                             int size);
// The wake-up once the device refused a timed break (error: the system's code of the refusal;
// 0 and no why to ask beforehand, at the opening).
WakeupMethod serialWakeupAfterRefusedBreak(const SerialFacts *facts, int readBackBitsPerSecond,
                                           int error, char *why, int size);
