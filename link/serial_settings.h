#pragma once
#include <cstdint>

struct SerialSettings {
    int16_t port;     // 1 = COM1, 2 = COM2
    int16_t parity;   // 0 none, 1 odd, 2 and 3 even
    int16_t stopBits; // 1 or 2
    int16_t dataBits; // 5..8
    int16_t baud;     // bit/s
};

constexpr SerialSettings kDefaultSerialSettings = {1, 0, 2, 8, 1200};
extern SerialSettings serialSettings;

// The settings in words, as the usage texts and the manual pages give the defaults:
// "COM1, 1200 bit/s, 8 data bits, no parity, 2 stop bits". Returns what snprintf returns.
int describeSerialSettings(const SerialSettings &settings, char *text, int size);
