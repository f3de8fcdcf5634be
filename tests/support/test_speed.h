// The line speed the link tests set for themselves, so that none of them rests on the
// program's default, and the time of one 8N2 character (11 bits) at it.
#pragma once
#include <cstdint>

#include "link/serial_settings.h"

constexpr int16_t kTestBaud = 1200;
constexpr uint16_t kTestDivisor = 96; // 115200 / 1200
constexpr uint32_t kTestByteMicros = 9167;
// COM1, no parity, two stop bits, eight data bits at the tests' speed.
constexpr SerialSettings kTestSerialSettings = {1, 0, 2, 8, kTestBaud};
