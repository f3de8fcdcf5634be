// The real clock's sleeps tell the serial ports how long the program means to be away from
// the line, so that only time beyond that (the system giving it no processor) counts as a
// stall that the device's own buffer bridges.
#pragma once
#include <cstdint>

void portsAwayUntil(uint64_t micros); // clockMicros() time
