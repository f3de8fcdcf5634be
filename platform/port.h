// Byte-wide access to the registers of the PC's two 8250 UARTs, COM1 at 0x3F8 and COM2 at
// 0x2F8. Served by a software 8250 per port in front of a serial device (real) or of the
// in-process pager model (simulated).
#pragma once
#include <cstdint>

#include "platform/pc.h" // ReasonForm

uint8_t portIn(uint16_t address);
void portOut(uint16_t address, uint8_t value);

// Stands in for one pass of a busy poll on the UART at base: returns when the UART's state
// may have changed (a byte arrived, the transmitter holding register emptied) or when the
// clock's tick changes, whichever comes first. Loops that poll LSR and the time of day stay
// exactly as observable as a spin, without burning the processor.
void portIdle(uint16_t base);

// The program will not look at the ports before this time (clockMicros): a timed pause, not
// a stall. Only time beyond it counts as the system giving the program no processor, which
// a real device's own buffer bridges.
void portsAwayUntil(uint64_t micros);

// The next moment before until (clockMicros) at which a port's line must act on its own while
// the program pauses: a timed break's start or end. 0 when there is none. portsLineEvents acts
// on what is due, without counting as a look at the ports.
uint64_t portsLineEventBefore(uint64_t until);
void portsLineEvents();
// Until such a moment: asleep until shortly before it, then on the processor, so that a sleep
// that overshoots on a loaded system does not move the line's edge.
void portsWaitForLineEvent(uint64_t at);

// When the line of the UART at base last carried a byte, as far as the program can know
// (clockMicros time): the modelled end of the program's own latest byte, which its echo
// confirms however late the device hands it over, or the arrival of a later answer byte.
// 0 before anything crossed the line.
uint64_t portQuietSince(uint16_t base);

// When the transmitter holding register of the UART at base last became empty (clockMicros
// time): the moment its latest byte entered the shift register, not when the program looked.
// 0 while it is full, before any byte, and where no UART answers.
uint64_t portThrEmptySince(uint16_t base);

// What the zeros the UART at base made with break since the last look came to, by the line's
// own times (a device that cannot make their speed makes their low time with break), and a
// fresh look begins: kPortLowsHeld (each low within its tolerance, or none made with break),
// kPortLowDoubtful (text says which low, and how long it can have been), or kPortCannotBreak
// (the device refused the break and does not make the speed either: nothing reached the line).
constexpr int kPortLowsHeld = 0;
constexpr int kPortLowDoubtful = -1;
constexpr int kPortCannotBreak = -2;
int portTakeLowsOutcome(uint16_t base, char *text, int size);

// Gives every serial device back in the state it was found (termios, lock). Safe to call
// more than once and from a signal handler.
void portsRelease();

// Why the serial device of port (1 = COM1, 2 = COM2) could not be used at its last opening,
// e.g. "COM1 (/dev/ttyUSB0): permission denied - join the dialout group", or in its short form
// "COM1: no permission - join the dialout group". Whether there is a problem: true with text
// filled (NUL-terminated, at most size bytes), false and "" when the port is open or has not
// been tried yet.
bool portProblem(int port, char *text, int size, ReasonForm form = ReasonFull);
