// The serial device behind a real COM port, for a program that looks at it rather than
// through it (kq57-prog check: its settings, its driver's flags, why it failed).
#pragma once
#include "platform/real/serial_device.h"

SerialDevice *portDevice(int port); // port 1 or 2

// Program-start conditions of the real line, for tests that open ports many times in one
// process: both devices given back, no trace hooks, no device path chosen, the real /sys.
void realLineReset();
