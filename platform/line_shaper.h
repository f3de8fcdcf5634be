// Between the software UART and its device: passes speed, format and bytes on, except at a
// speed the device cannot make (a USB adapter asked for the wake-up's 110 bit/s). There the
// device stays at the speed it was last given, and each zero byte's low time (start bit, data
// bits and a parity bit of 0) is made with break, on at the byte's modelled start and off at
// the modelled end of its low time; a change of speed under the byte moves that end as it
// moves the byte's own end in the UART. A break that ended late delays the next one, so that
// the stop bits are never cut short and every low keeps its length; a byte the device makes
// ends a break still on. The echo of each break comes back as one 0x00 byte.
#pragma once
#include <cstdint>

struct UartLineOps;

struct LineShaper {
    const UartLineOps *ops; // the device: setFormat, writeByte, setBreak
    void *line;
    uint64_t (*clockNow)(); // when a break's end was done with (the driver may take its time)
    uint16_t breakFrom;     // divisors from this one up are made with break; 0: none
    // What the device was last given.
    bool deviceKnown;
    uint16_t deviceDivisor;
    uint8_t deviceLcr;
    bool breakOn;
    bool lowPending; // a low time is being made, until lowEnd
    uint64_t lowEnd;
    // A zero's break waiting for the stop bits of the one before, whose break ended late: on at
    // onAt, then low for lowLength.
    bool onPending;
    uint64_t onAt;
    uint32_t lowLength;
    uint64_t offAt;      // when the latest break ended (0: none yet)
    uint32_t stopMicros; // the high time after that break: the byte's stop bits
};

// clockNow: the UART's clock, read once a break has been ended; nullptr takes the time given.
void shaperInit(LineShaper *s, const UartLineOps *ops, void *line, uint64_t (*clockNow)());
// For a device just opened: the divisor from which on it cannot make the speed (0: it makes
// every speed). What the shaper knew of the device before is forgotten.
void shaperSetBreakFrom(LineShaper *s, uint16_t divisor);
bool shaperUsesBreakAt(const LineShaper *s, uint16_t divisor);

// The UART's speed and format for the device (at line programming).
void shaperFormat(LineShaper *s, uint16_t divisor, uint8_t lcr);
// A byte enters the UART's shift register at start (at the speed and format given); it leaves
// the line at end. now: when the UART found it so (not before start).
void shaperByte(LineShaper *s, uint8_t byte, uint64_t start, uint64_t end, uint16_t divisor,
                uint8_t lcr, uint64_t now);
// The speed changed at now under the byte being shifted out: what was left of it takes
// newByteMicros / oldByteMicros as long.
void shaperRetime(LineShaper *s, uint32_t oldByteMicros, uint32_t newByteMicros, uint64_t now);
// Ends a low time that is due by now.
void shaperService(LineShaper *s, uint64_t now);
// When the shaper must next act: the end of the low time being made; 0 when none.
uint64_t shaperNextEvent(const LineShaper *s);

// Low time of a zero byte at this divisor and format (LCR bits 0..5), in microseconds.
uint32_t shaperLowMicros(uint16_t divisor, uint8_t lcr);
