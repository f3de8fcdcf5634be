// Between the software UART and its device: passes speed, format and bytes on, except at a
// speed the device cannot make (a USB adapter asked for the wake-up's 110 bit/s). There the
// device stays at the speed it was last given, and each zero byte's low time (start bit, data
// bits and a parity bit of 0) is made with break, on at the byte's modelled start and off at
// the modelled end of its low time; a change of speed under the byte moves that end as it
// moves the byte's own end in the UART. A break that ended late delays the next one, so that
// the stop bits are never cut short and every low keeps its length; a byte the device makes
// ends a break still on. The echo of each break comes back as one 0x00 byte.
//
// The driver may take its time over a break, and the program may wake late for one: each low
// is timed from what the shaper saw (when it asked, when the driver was done), and one that
// may have left its tolerance by those times is told to whoever looks (shaperTakeOutcome), who
// can make the wake-up again. A device that refuses the break gets the zeros as bytes where it
// makes the speed after all, and else nothing.
#pragma once
#include <cstdint>

struct UartLineOps;

// A low made with break counts as made when it is within this share of its modelled length
// by the shaper's own times, whatever the driver did in between.
constexpr uint32_t kLowTolerancePercent = 5;
// The program wakes this much before a break's start or end and spins the rest, so that a
// sleep that overshoots on a loaded system does not move the edge.
constexpr uint64_t kEdgeSpinMicros = 2000;

// One low made with break, by the shaper's own times: the shortest and longest it can have
// been (from the break's end asked for to its beginning done, from the end done to the
// beginning asked for), against its modelled length.
struct ShaperLowTimes {
    int low; // the how-many-th since the last look, from 1
    uint32_t shortestMicros, longestMicros, modelledMicros;
};

struct LineShaper {
    const UartLineOps *ops; // the device: setFormat, writeByte, setBreak
    void *line;
    uint64_t (*clockNow)(); // when the driver was done with a break (it may take its time)
    uint16_t breakFrom;     // divisors from this one up are made with break; 0: none
    bool bytesIfRefused;    // the device makes that speed after all, should it refuse a break
    bool breakRefused;      // it refused one: zeros there go as bytes (bytesIfRefused) or nowhere
    uint16_t uartDivisor;   // the UART's speed and format, also where the device keeps its own
    uint8_t uartLcr;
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
    bool pendingCut;     // a change of speed retimed it
    uint64_t offAt;      // when the latest break ended (0: none yet)
    uint32_t stopMicros; // the high time after that break: the byte's stop bits
    // The low being made: when its break was asked for and done, its modelled length, and
    // whether a change of speed or a byte cut it (then it is no longer timed).
    uint64_t askedOn, doneOn;
    uint32_t modelledLow;
    bool lowCut;
    // Since the last look: the lows made with break, and the first that may have left its
    // tolerance.
    int lowsMade;
    bool anyDoubtful;
    ShaperLowTimes doubtful;
};

// clockNow: the UART's clock, read once a break has been ended; nullptr takes the time given.
void shaperInit(LineShaper *s, const UartLineOps *ops, void *line, uint64_t (*clockNow)());
// For a device just opened: the divisor from which on it cannot make the speed (0: it makes
// every speed). What the shaper knew of the device before is forgotten, a refused break too.
void shaperSetBreakFrom(LineShaper *s, uint16_t divisor);
// Whether the device, should it refuse a break, makes that speed after all (it reads it back):
// then the zeros go to it as bytes from the refusal on.
void shaperSetBytesIfRefused(LineShaper *s, bool bytes);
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

// What the lows made with break since the last look came to, and a fresh look begins:
// kShaperLowsHeld (every one within kLowTolerancePercent, or none made), kShaperLowDoubtful
// (doubtful says which may not have been), or kShaperCannotBreak (the device refused the break
// and does not make the speed: no zero reached the line).
constexpr int kShaperLowsHeld = 0;
constexpr int kShaperLowDoubtful = -1;
constexpr int kShaperCannotBreak = -2;
int shaperTakeOutcome(LineShaper *s, ShaperLowTimes *doubtful);

// Low time of a zero byte at this divisor and format (LCR bits 0..5), in microseconds.
uint32_t shaperLowMicros(uint16_t divisor, uint8_t lcr);
