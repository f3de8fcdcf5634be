// Every byte a COM port hands to its device or takes from it, with the clockMicros()
// time of that moment, for a trace of the line (kq57-prog --trace, check's byte events).
#pragma once
#include <cstdint>

using PortTraceHook = void (*)(int port, bool sent, uint8_t byte, uint64_t micros);
void portSetTraceHook(PortTraceHook hook); // nullptr: no trace

// The trace's other lines, with their clockMicros() time: the wake-up a device just opened gets
// and why ("wake-up: timed break: ftdi_sio FT232BM cannot make 110 bit/s"), "break on" and
// "break off".
using PortTraceNoteHook = void (*)(int port, const char *text, uint64_t micros);
void portSetTraceNoteHook(PortTraceNoteHook hook); // nullptr: none
// A note from above the ports, at this moment ("wake-up made again: ...").
void portTraceNote(int port, const char *text);
