// A software 8250/16450 UART in front of a line backend (a serial device or the in-process
// pager model). The registers behave as the polled driver expects from the chip: the
// transmitter's holding and shift registers empty at the programmed speed, the receiver is a
// single holding register that received bytes reach on the modelled line timing.
#pragma once
#include "platform/line_shaper.h"

#include <cstdint>

// What the UART needs from the line behind it. line is the backend's own record.
constexpr int kLineGone = -1; // what a line's readAvailable returns once it has gone away

struct UartLineOps {
    // Opens the line, or reopens it after a failure. false: the line stays silent.
    bool (*open)(void *line);
    bool (*isOpen)(void *line);
    // Speed (divisor of 115200) and format (LCR bits 0..5) for the line.
    void (*setFormat)(void *line, uint16_t divisor, uint8_t lcr);
    // Modem-control lines: bit 0 DTR, bit 1 RTS.
    void (*setModemLines)(void *line, uint8_t lines);
    // A byte goes onto the line; it occupies it from startMicros to endMicros. It is handed
    // over as it enters the shift register, so that a device that sends it itself (a real
    // UART) puts it on the wire at the modelled time; where nothing paces the device (a
    // pseudo-terminal) the peer sees it early, but the peer's answers, its echo included,
    // reach the receiver no sooner than the line allows (see schedule in uart8250.cpp).
    void (*writeByte)(void *line, uint8_t byte, uint64_t startMicros, uint64_t endMicros);
    // Takes up to max bytes that have come in by now, without waiting. times[i] is when
    // byte i became available, or 0 when the backend cannot tell. kLineGone: the line is gone.
    int (*readAvailable)(void *line, uint8_t *bytes, uint64_t *times, int max, uint64_t now);
    // Waits until the deadline, or (watch true) until something can be read if sooner.
    void (*waitReadable)(void *line, uint64_t deadlineMicros, bool watch);
    // Holds the line low (break) or lets it go; nullptr where the line has no break. false:
    // the device refused it (a driver without break control).
    bool (*setBreak)(void *line, bool on);
};

struct UartClock {
    uint64_t (*now)();              // monotonic microseconds
    uint32_t (*microsToNextTick)(); // until the time of day's hundredths next change
};

constexpr int kUartPendingBytes = 64; // received bytes not yet due in the holding register

struct UartPending {
    uint8_t byte;
    uint64_t arrival;
};

struct Uart8250 {
    const UartLineOps *ops;
    void *line;
    const UartClock *clock;
    LineShaper shaper; // what the device is given: speed, format, bytes and breaks

    uint8_t lcr, dll, dlm, ier, fcr, mcr, scr;

    // Transmitter: holding register and shift register.
    bool thrFull;
    uint8_t thr;
    bool tsrBusy;
    uint8_t tsr;
    uint64_t tsrStart, tsrEnd;

    // Receiver.
    uint8_t rbr;
    bool dataReady, overrun;
    UartPending pending[kUartPendingBytes];
    int pendingHead, pendingCount;
    bool anyArrival;
    uint64_t lastArrival;
    uint64_t lastCheck; // when the line was last found to have nothing more
    // When the model last looked, and until when it was told to sleep (uartIdle): time beyond
    // that was spent away from the line (see service in uart8250.cpp).
    bool keepInStepWhenAway; // set for devices that buffer input (real ones)
    bool serviced;
    uint64_t lastService, idleUntil;
    // The latest byte handed to the line: its modelled end, and when it was handed over.
    bool anySent;
    uint64_t lastSentEnd, lastSentHandedAt;
    // Whether that byte's echo is still to come, and when the latest received byte that was
    // not an echo reached RBR (see uartQuietSince).
    bool echoAwaited;
    uint64_t lastAnswerArrival;

    // Counts what a poll of LSR can see change (a byte reaching RBR, THR or the shift
    // register emptying), so that uartIdle can tell whether its own look changed anything.
    uint32_t visibleChanges;

    // What the backend was last told.
    bool formatKnown;
    uint16_t appliedDivisor;
    uint8_t appliedLcr;
    bool modemKnown;
    uint8_t appliedModem;
};

// Power-on state: everything empty, line not yet opened (the first line programming opens it).
void uartInit(Uart8250 *u, const UartLineOps *ops, void *line, const UartClock *clock);

uint8_t uartRead(Uart8250 *u, int offset);
void uartWrite(Uart8250 *u, int offset, uint8_t value);
// Sleeps until the next modelled event, the line becoming readable, or the next clock tick.
void uartIdle(Uart8250 *u);
// The next moment before until at which the line must act while the program pauses (a timed
// break's start or end), 0 when none; and acting on what is due, on the transmitter's side
// only: the pause stays a pause for the receiver.
uint64_t uartLineEventBefore(Uart8250 *u, uint64_t until);
void uartLineEvents(Uart8250 *u);
// The program will not look at the UART before this time (a timed pause).
void uartAwayUntil(Uart8250 *u, uint64_t micros);
// When the line last carried a byte, as far as the program can know: the modelled end of its
// own latest byte (its echo, however late it was handed over, completed with it), or the
// arrival of a later answer byte. Over a latent line this lies before the moment the echo
// came in.
uint64_t uartQuietSince(Uart8250 *u);
// When THR last became empty: the moment its latest byte entered the shift register (the
// start of that byte on the line), however late the program looks. 0 while THR is full and
// before any byte.
uint64_t uartThrEmptySince(Uart8250 *u);

// Time one character occupies the line: start, data, parity and stop bits at divisor/115200
// seconds per bit (a divisor of 0 counts as 65536).
uint32_t uartByteMicros(uint16_t divisor, uint8_t lcr);
uint16_t uartDivisor(const Uart8250 *u);
