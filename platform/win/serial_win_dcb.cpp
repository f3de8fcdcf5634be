// The DCB a COM port gets: a raw line in the format the software 8250 was programmed with.
#include "platform/win/serial_win.h"

namespace {

constexpr uint32_t kUartClock = 115200; // bit/s at divisor 1
constexpr uint8_t kLcrStopBit = 0x04;
constexpr int kLcrParityShift = 3; // enable, even, stick
constexpr uint8_t kModemDtr = 0x01;
constexpr uint8_t kModemRts = 0x02;

// LCR bits 3..5 (enable, even, stick): without enable there is no parity bit; with stick the
// bit is fixed, 1 (mark) where even is clear and 0 (space) where it is set.
const BYTE kParityFor[8] = {NOPARITY, ODDPARITY,  NOPARITY, EVENPARITY,
                            NOPARITY, MARKPARITY, NOPARITY, SPACEPARITY};

} // namespace

void serialRawDcb(DCB *dcb, uint8_t modemLines) {
    dcb->DCBlength = sizeof *dcb;
    dcb->fBinary = TRUE;
    dcb->fOutxCtsFlow = FALSE;
    dcb->fOutxDsrFlow = FALSE;
    dcb->fDtrControl = modemLines & kModemDtr ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
    dcb->fDsrSensitivity = FALSE;
    dcb->fTXContinueOnXoff = TRUE;
    dcb->fOutX = FALSE;
    dcb->fInX = FALSE;
    // A byte with a parity error comes in as it was received, and a 0x00 is kept: the echo
    // of a timed-break wake-up is one.
    dcb->fErrorChar = FALSE;
    dcb->fNull = FALSE;
    dcb->fRtsControl = modemLines & kModemRts ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
    // A line error must not stop the reads and writes until someone clears it.
    dcb->fAbortOnError = FALSE;
}

DWORD serialBitsPerSecondFor(uint16_t divisor) {
    uint32_t d = divisor == 0 ? 65536 : divisor;
    return (kUartClock + d / 2) / d;
}

void serialFormatDcb(DCB *dcb, uint16_t divisor, uint8_t lcr) {
    dcb->BaudRate = serialBitsPerSecondFor(divisor);
    dcb->ByteSize = static_cast<BYTE>(5 + (lcr & 3));
    dcb->Parity = kParityFor[(lcr >> kLcrParityShift) & 7];
    dcb->fParity = dcb->Parity != NOPARITY;
    if (!(lcr & kLcrStopBit))
        dcb->StopBits = ONESTOPBIT;
    else
        dcb->StopBits = dcb->ByteSize == 5 ? ONE5STOPBITS : TWOSTOPBITS; // as the 8250 makes it
}
