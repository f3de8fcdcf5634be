// Facts of the PC that the program is written for: the COM ports' UART bases, the keyboard's
// scan codes, the text attributes of the form and the screen rows it reserves.
#pragma once
#include <cstdint>

#include "platform/console.h" // kScreenColumns

// 8250 UART register blocks, eight addresses each.
constexpr uint16_t kCom1Base = 0x3F8;
constexpr uint16_t kCom2Base = 0x2F8;
// The divisor of the pager's wake-up, 110 bit/s: a device that cannot make that speed exactly
// gets the wake-up as timed breaks.
constexpr uint16_t kWakeUpDivisor = 0x0417;
// The speed a device reads back where it makes that divisor's speed (115200 / 1047, rounded).
constexpr int kWakeUpBitsPerSecond = 110;

// Key codes the form names. An extended key is read as kKeyExtended followed by its scan code.
constexpr int kKeyExtended = 0;
constexpr int kKeyBackspace = 8;
constexpr int kKeyTab = 9;
constexpr int kKeyEnter = 13;
constexpr int kKeyEsc = 27;

// Scan codes of the extended keys (a key read as kKeyExtended followed by one of these).
constexpr int kScanBackTab = 15; // Shift-Tab
constexpr int kScanF1 = 59;      // F1..F10 are 59..68
constexpr int kScanF2 = 60;
constexpr int kScanF3 = 61;
constexpr int kScanF4 = 62;
constexpr int kScanHome = 71;
constexpr int kScanUp = 72;
constexpr int kScanPgUp = 73;
constexpr int kScanLeft = 75;
constexpr int kScanCentre = 76; // keypad 5 with the number lock off
constexpr int kScanRight = 77;
constexpr int kScanEnd = 79;
constexpr int kScanDown = 80;
constexpr int kScanPgDn = 81;
constexpr int kScanIns = 82;
constexpr int kScanDel = 83;
constexpr int kScanF11 = 133;
constexpr int kScanF12 = 134;

// Text attributes (foreground in the low nibble, background in the high one).
constexpr uint8_t kAttrValue = 3;      // cyan on black: field values
constexpr uint8_t kAttrExit = 7;       // light grey on black: the screen left at exit
constexpr uint8_t kAttrFrame = 15;     // bright white on black: frame and texts
constexpr uint8_t kAttrStatus = 36;    // red on green: status messages
constexpr uint8_t kAttrHighlight = 78; // yellow on red: the current field

constexpr int kStatusRow = 22;      // status messages
constexpr int kPortProblemRow = 23; // why the serial port could not be used
// Row 23's text keeps a blank at each end.
constexpr int kReportColumns = kScreenColumns - 2;
// After a command, row 23 keeps the command and the time before the reason; the longest
// start leaves this much of the row for it.
constexpr char kLongestOutcomeStart[] = "Last write: failed at 12:03:41 - ";
constexpr int kShortReasonColumns = kReportColumns - (sizeof kLongestOutcomeStart - 1);

// How a reason is worded: in full where there is room (kq57-prog, check, row 23 when it fits
// there), or short, in at most kShortReasonColumns, for row 23 behind a command's outcome.
enum ReasonForm { ReasonFull, ReasonShort };
