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
