// What a platform backend (real or simulated) gives the one port dispatch in
// port_dispatch.cpp: its two software UARTs and what happens around each register access.
#pragma once
#include <cstdint>

struct Uart8250;

// COM1 (index 0) or COM2 (index 1), set up on first use.
Uart8250 *backendUart(int index);
// Before every portIn (read true) and portOut (read false).
void backendBeforeAccess(bool read);
// portIdle on an address where no UART answers: wait for the next clock tick.
void backendIdleToNextTick();
