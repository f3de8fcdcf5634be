/*
 * Keeps the serial settings in use, which start at the defaults, and words a given set as text.
 */
#include "link/serial_settings.h"

#include <cstdio>

SerialSettings serialSettings = kDefaultSerialSettings;

int describeSerialSettings(const SerialSettings &s, char *text, int size) {
    // Codes 2 and 3 both mean even, so whatever is neither 0 nor 1 ends there.
    const char *parity = s.parity == 0 ? "no" : (s.parity == 1 ? "odd" : "even");
    return std::snprintf(text, size, "COM%d, %d bit/s, %d data bits, %s parity, %d stop bits",
                         s.port, s.baud, s.dataBits, parity, s.stopBits);
}
