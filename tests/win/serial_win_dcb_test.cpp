// The DCB a COM port gets for each serial setting, as the software 8250 passes it on: the
// divisor of 115200 and the line control register's format bits.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/pc.h"
#include "platform/win/serial_win.h"

namespace {

constexpr uint8_t kDtr = 0x01;
constexpr uint8_t kRts = 0x02;

// LCR bits 0..1 data bits - 5, bit 2 the second stop bit, bits 3..5 parity enable, even,
// stick.
struct SettingDcb {
    uint16_t divisor;
    uint8_t lcr;
    DWORD baud;
    BYTE byteSize, parity, stopBits;
};

const SettingDcb kSettings[] = {
    {96, 0x07, 1200, 8, NOPARITY, TWOSTOPBITS}, // the default, 8N2 at 1200 bit/s
    {12, 0x03, 9600, 8, NOPARITY, ONESTOPBIT},
    {48, 0x0A, 2400, 7, ODDPARITY, ONESTOPBIT},
    {24, 0x1E, 4800, 7, EVENPARITY, TWOSTOPBITS},
    {384, 0x19, 300, 6, EVENPARITY, ONESTOPBIT},
    {kWakeUpDivisor, 0x04, 110, 5, NOPARITY, ONE5STOPBITS}, // 5 data bits: 1.5 stop bits
    {6, 0x00, 19200, 5, NOPARITY, ONESTOPBIT},
    {1, 0x0F, 115200, 8, ODDPARITY, TWOSTOPBITS},
    {115, 0x07, 1002, 8, NOPARITY, TWOSTOPBITS}, // 1000 bit/s asked: 115200 / 115, as the PC
};

TEST(SerialWinDcb, EachSettingGivesItsFormat) {
    for (const SettingDcb &row : kSettings) {
        DCB dcb = {};
        serialFormatDcb(&dcb, row.divisor, row.lcr);
        SCOPED_TRACE(testing::Message() << "divisor " << row.divisor << ", LCR " << int(row.lcr));
        EXPECT_EQ(dcb.BaudRate, row.baud);
        EXPECT_EQ(dcb.ByteSize, row.byteSize);
        EXPECT_EQ(dcb.Parity, row.parity);
        EXPECT_EQ(dcb.fParity, row.parity != NOPARITY);
        EXPECT_EQ(dcb.StopBits, row.stopBits);
    }
}

struct LcrParity {
    uint8_t lcr;
    BYTE parity;
};

// LCR bits 3..5: enable, even, stick.
const LcrParity kStickParity[] = {
    {0x03, NOPARITY},    {0x0B, ODDPARITY}, {0x1B, EVENPARITY}, {0x2B, MARKPARITY},
    {0x3B, SPACEPARITY}, {0x13, NOPARITY},  {0x23, NOPARITY},   {0x33, NOPARITY},
};

TEST(SerialWinDcb, ParityOfEveryLcr) {
    for (const LcrParity &row : kStickParity) {
        DCB dcb = {};
        serialFormatDcb(&dcb, 96, row.lcr);
        EXPECT_EQ(dcb.Parity, row.parity) << "LCR " << int(row.lcr);
    }
}

TEST(SerialWinDcb, WakeUpSpeedIsExactly110) {
    DCB dcb = {};
    serialFormatDcb(&dcb, kWakeUpDivisor, 0x03);
    EXPECT_EQ(dcb.BaudRate, 110u);
    EXPECT_EQ(serialBitsPerSecondFor(0), 2u); // 115200 / 65536, rounded
}

struct ModemDcb {
    uint8_t lines;
    DWORD dtr, rts;
};
const ModemDcb kModem[] = {
    {0, DTR_CONTROL_DISABLE, RTS_CONTROL_DISABLE},
    {kDtr, DTR_CONTROL_ENABLE, RTS_CONTROL_DISABLE},
    {kRts, DTR_CONTROL_DISABLE, RTS_CONTROL_ENABLE},
    {kDtr | kRts, DTR_CONTROL_ENABLE, RTS_CONTROL_ENABLE},
};

// Whatever the port had before: raw, no handshake, no XON/XOFF, nothing dropped or
// replaced, no stop on a line error; DTR and RTS where the program put them.
TEST(SerialWinDcb, RawLineWithoutFlowControl) {
    for (const ModemDcb &row : kModem) {
        DCB dcb;
        memset(&dcb, 0xFF, sizeof dcb);
        serialRawDcb(&dcb, row.lines);
        SCOPED_TRACE(testing::Message() << "modem lines " << int(row.lines));
        EXPECT_EQ(dcb.DCBlength, sizeof dcb);
        EXPECT_TRUE(dcb.fBinary);
        EXPECT_FALSE(dcb.fOutxCtsFlow);
        EXPECT_FALSE(dcb.fOutxDsrFlow);
        EXPECT_FALSE(dcb.fDsrSensitivity);
        EXPECT_FALSE(dcb.fOutX);
        EXPECT_FALSE(dcb.fInX);
        EXPECT_FALSE(dcb.fErrorChar);
        EXPECT_FALSE(dcb.fNull);
        EXPECT_FALSE(dcb.fAbortOnError);
        EXPECT_EQ(dcb.fDtrControl, row.dtr);
        EXPECT_EQ(dcb.fRtsControl, row.rts);
    }
}

} // namespace
