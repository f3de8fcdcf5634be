// Every byte a real COM port hands to its device or takes from it, with the clockMicros()
// time of that moment, for a trace of the line (kq57-prog --trace).
#pragma once
#include <cstdint>

using PortTraceHook = void (*)(int port, bool sent, uint8_t byte, uint64_t micros);
void portSetTraceHook(PortTraceHook hook); // nullptr: no trace
