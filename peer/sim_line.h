// The serial line of a pager behind a real device (kq57-sim, the tty tests' paced pager): every
// byte takes its character time on the wire, in order, and the PC's receiver (an adapter model)
// hands the bytes over when a real one would. Plain logic on microsecond times, no system calls, so
// that it can be tested on made-up times.
#pragma once
#include "platform/hand_over.h"

#include <cstdint>

constexpr long kMaxUsbMillis = 1000; // longest latency timer --line usb:MS takes

struct SimLineModel; // a row of the models' table (peer/sim_line.cpp)

struct SimLineOptions {
    const SimLineModel *model = nullptr; // set by simLineParseModel; nullptr: the default, wire
    uint32_t usbMicros = 0;              // usb:MS: the latency timer
    uint32_t jitterMicros = 0;           // random extra delay of each hand-over, 0 .. this
    uint64_t seed = 1;
};

constexpr int kSimLineBytes = 4096;
constexpr int kSimFifoTrigger = 8;
constexpr int kSimFifoQuietChars = 4;

struct SimWireByte {
    uint8_t byte;
    bool echo;
    uint32_t charMicros;
    uint64_t wireEnd;  // its last stop bit
    uint64_t handOver; // when the PC's side gets it; set once decided
};

struct SimLine {
    SimLineOptions options;
    uint64_t lineFree;                // end of the last byte on the wire, either direction
    HandOver handOver;                // the receiver's hand-overs, with the jitter's generator
    SimWireByte bytes[kSimLineBytes]; // ring, in wire order
    int head;
    int count;
    int decided; // of the first count bytes, this many have their hand-over time
};

void simLineInit(SimLine *line, const SimLineOptions &options);
// "wire", "fifo", "usb:MS", "instant". False for anything else.
bool simLineParseModel(const char *text, SimLineOptions *options);
// The name of model number model as --line takes it ("usb:MS" for one that takes
// milliseconds); false past the last model.
bool simLineModelName(int model, char *text, int size);
// Those names for an error message: "wire, fifo, usb:MS with MS from 1 to 1000, or instant".
void simLineModelNames(char *text, int size);
// The models' lines of --help, each line indented to the model column.
void simLineModelsHelp(char *text, int size);
// The model in words, for the trace.
void simLineDescribe(const SimLineOptions &options, char *text, int size);

// A byte from the PC, read at now: it is on the wire for charMicros from when the wire is free.
// Returns the end of its stop bit.
uint64_t simLineFromPc(SimLine *line, uint64_t now, uint32_t charMicros);
// The PC's own byte coming back, complete with the byte's end. False when the queue is full.
bool simLineEcho(SimLine *line, uint8_t byte, uint64_t wireEnd, uint32_t charMicros);
// A byte of the pager, not starting before readyMicros nor before the wire is free. Returns the
// end of its stop bit (0 when the queue is full and the byte was lost).
uint64_t simLineSend(SimLine *line, uint8_t byte, uint64_t readyMicros, uint32_t charMicros);

// Takes the bytes handed over by now, in order, at most max. Each entry is copied to out.
int simLineTake(SimLine *line, uint64_t now, SimWireByte *out, int max);
// When the line next has something to do: a hand-over, or a moment that decides one.
// UINT64_MAX when nothing waits.
uint64_t simLineNextEvent(SimLine *line, uint64_t now);
