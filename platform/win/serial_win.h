// One Windows COM port device behind a COM port of the program: \\.\COM1 / \\.\COM2, or the
// device kq57-prog's --port names (COMn or \\.\COMn). Opened exclusively and overlapped, so
// that reads never block and a wait can end when a byte comes in. Any failure leaves the
// device closed, which the port then treats as a silent line.
#pragma once
#include <cstdint>
#include <windows.h>

#include "platform/port_info.h" // SerialProblem, kSerialPathSize
#include "platform/serial.h"

constexpr int kSerialWriteSlots = 64; // bytes handed to the driver and not yet taken

struct SerialDevice {
    int port;          // 1 or 2
    volatile HANDLE h; // INVALID_HANDLE_VALUE while closed
    HANDLE claim;      // the named object that keeps another kq57 off the device
    DCB saved;         // the port's own settings as found, given back on close
    COMMTIMEOUTS savedTimeouts;
    DCB current;
    uint8_t modemLines; // bit 0 DTR, bit 1 RTS: kept by every new DCB
    SerialProblem problem;
    DWORD problemError;               // the system's error code behind the problem
    char openedPath[kSerialPathSize]; // the device name this opening used
    char shownPath[kSerialPathSize];  // the device as the user knows it
    unsigned opens;                   // counts the openings: a new one may be another device
    volatile bool breakOn;            // break asserted (cleared on close)
    // The watch: a read of one byte left pending until the byte comes (its event wakes the
    // waits), then taken as the first byte of the next read; and the reads of what the
    // driver holds.
    OVERLAPPED watch;
    uint8_t watchByte;
    bool watchArmed; // pending, or done and its byte not yet taken
    OVERLAPPED read;
    OVERLAPPED writes[kSerialWriteSlots];
    uint8_t writeBytes[kSerialWriteSlots];
    int nextWrite;
};

// The calls both systems' devices take are in platform/serial.h; serialDevicePath is the device
// chosen, else \\.\COM1 / \\.\COM2, and serialProblemText names the device by its own name
// ("COM1 (COM7): not found").

// The COM port's own name in a device name: "COM5" for \\.\COM5 or COM5, "" for none.
void serialComName(const char *path, char *name, int size);
// The watch's event while it waits for a byte, else NULL (see port_wait_win.h).
HANDLE serialWatchHandle(SerialDevice *d);

// Pure parts, for the unit tests.

// The raw line: binary, no flow control of any kind (CTS, DSR, DTR, RTS, XON/XOFF), no
// character replaced or dropped, no stop on a line error; DTR and RTS as modemLines has them.
void serialRawDcb(DCB *dcb, uint8_t modemLines);
// Speed (115200 / divisor bit/s, rounded) and the format of LCR bits 0..5: data bits,
// parity (none, odd, even, mark, space) and stop bits (1.5 with 5 data bits, as the 8250).
void serialFormatDcb(DCB *dcb, uint16_t divisor, uint8_t lcr);
// 115200 / divisor bit/s, rounded (a divisor of 0 counts as 65536): the inbox driver makes
// the PC's own divisor from it.
DWORD serialBitsPerSecondFor(uint16_t divisor);

// What a system error means for a port: at its opening, and during its use.
enum SerialLoss {
    SerialNotLost,           // the device is still there
    SerialLost,              // the adapter was pulled or the driver gave up: the link is lost
    SerialLostUnlessAnswers, // lost unless the device still answers (an I/O cancelled by a
                             // line error)
};
SerialProblem serialProblemForError(DWORD error);
SerialLoss serialLossForError(DWORD error);
// The system's text for error, starting in lower case and without the full stop.
void serialErrorText(DWORD error, char *text, int size);
