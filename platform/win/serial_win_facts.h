// What Windows says about a COM port: its device in the Ports class (the registry's device
// tree), the driver service, the USB adapter's ids and the latency timer in the device's
// parameters; and the wake-up those call for. kq57 decides from them how to make the 110 bit/s
// wake-up; kq57-prog check shows them.
#pragma once

#include "platform/serial.h" // serialFactsFor, serialWakeupFor, serialWakeupAfterRefusedBreak

#include <windows.h>

// serialFactsFor takes a device name (\\.\COM1, COM5). ttyName is the port's name (COM5)
// where the system lists a device for it, "" where it lists none (a virtual port, every port
// under Wine); driver is the device's service (Serial, FTSER2K, usbser).
// serialWakeupAfterRefusedBreak: none, for no driver is known to make 110 bit/s where it
// refuses a break.

// Where the device tree is read: root.key\root.path holds Enum\ENUMERATOR\DEVICE\INSTANCE
// (each with ClassGUID, Service, HardwareID, Mfg, FriendlyName or DeviceDesc, and Device
// Parameters with PortName and LatencyTimer) and Services\SERVICE\Enum (the started
// instances). The system's is HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet.
struct RegistryRoot {
    HKEY key;
    const wchar_t *path;
};

// serialFactsFor with the device tree under root.
void serialFactsFrom(const RegistryRoot &root, const char *path, SerialFacts *facts);
