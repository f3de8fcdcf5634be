// The trace's notes of a COM port in front of a serial device (port_device.cpp), as
// portSetTraceNoteHook hands them on: words only, no device behind them.
#pragma once
#include <cstdint>

// "break on (0.012 ms)", "break off (0.008 ms)": the break asked for and the time its driver
// took; where the driver refused it, its text after a colon ("break on (0.050 ms): Broken
// pipe").
void portBreakNote(char *text, int size, bool on, uint64_t tookMicros, const char *refusal);
// "wake-up: timed break: ftdi_sio FT232BM cannot make 110 bit/s": the wake-up and why.
void portWakeupNote(char *text, int size, const char *reason);
