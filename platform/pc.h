// Facts of the PC that the program is written for: the COM ports' UART bases, the keyboard's
// scan codes and the screen rows the form reserves.
#pragma once
#include <cstdint>

// 8250 UART register blocks, eight addresses each.
constexpr uint16_t kCom1Base = 0x3F8;
constexpr uint16_t kCom2Base = 0x2F8;

// Scan codes of the extended keys (a key read as 0 followed by one of these).
constexpr int kScanF1 = 59;
constexpr int kScanF2 = 60;
constexpr int kScanF3 = 61;
constexpr int kScanF4 = 62;
constexpr int kScanHome = 71;
constexpr int kScanUp = 72;
constexpr int kScanPgUp = 73;
constexpr int kScanLeft = 75;
constexpr int kScanRight = 77;
constexpr int kScanEnd = 79;
constexpr int kScanDown = 80;
constexpr int kScanPgDn = 81;
constexpr int kScanIns = 82;
constexpr int kScanDel = 83;

constexpr int kStatusRow = 22;      // status messages
constexpr int kPortProblemRow = 23; // why the serial port could not be used
