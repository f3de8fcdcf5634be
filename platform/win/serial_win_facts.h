// What Windows says about a COM port: its device in the Ports class (SetupAPI), the driver
// service, the USB adapter's ids and the latency timer in the device's parameters; and the
// wake-up those call for. kq57 decides from them how to make the 110 bit/s wake-up; kq57-prog
// check shows them.
#pragma once

#include "platform/port_info.h" // SerialFacts, WakeupMethod

// Fills facts for the device name path (\\.\COM1, COM5). ttyName is the port's name
// (COM5) where the system lists a device for it, "" where it lists none (a virtual port,
// every port under Wine); driver is the device's service (Serial, FTSER2K, usbser).
void serialFactsFor(const char *path, SerialFacts *facts);

// Whether the system's device lists (SetupAPI, loaded here at the first call) are there with
// every call serialFactsFor makes. Without them every port is one the system lists no device
// for.
bool serialDeviceListsAvailable();

// The wake-up for a device with these facts, given the speed (bit/s) the port read back after
// it was set to 110 bit/s (0: not known). why gets a short reason for the trace and the check.
WakeupMethod serialWakeupFor(const SerialFacts *facts, int readBackBitsPerSecond, char *why,
                             int size);
