// The COM ports in front of a system's serial devices (port_device.cpp, for Linux and Windows
// alike): the software 8250 of each port, the trace of its line and the wake-up each opening
// gets. Each system's port file holds the two devices and tells what only it can of an open
// one (portOpenProblem, portOpenState).
#pragma once

struct SerialDevice;

// From the system's port file: the storage of COM1 (index 0) and COM2 (index 1), not yet set
// up.
SerialDevice *portDeviceSlot(int index);

// From port_device.cpp: the device of port 1 or 2, set up on first use.
SerialDevice *portDevice(int port);
// Whether the devices have been set up (a program that never used a port has none open).
bool portDevicesSetUp();
// The device the program last read or waited on; nullptr before the first.
SerialDevice *portLastLookedAt();
