// The port functions of platform/port.h, the same for every backend: an address picks the
// UART of COM1 or COM2 by its base, everything else reads 0xFF and ignores writes.
#include "platform/port.h"

#include "platform/clock.h"
#include "platform/pc.h"
#include "platform/port_backend.h"
#include "platform/uart8250.h"

#include <cstdio>

namespace {

// Routes register accesses and line queries to the two software UARTs, which the backend holds and
// sets up on first use. Calls for one port go through uartAt, whose mask drops the low three bits:
// 0x2FD gives base 0x2F8 and register 5. A null result makes each caller fall back to a neutral
// answer. Calls about pauses and line edges take no address and go to both ports.
Uart8250 *uartAt(uint16_t address) {
    uint16_t base = address & ~7u;
    if (base == kCom1Base) return backendUart(0);
    if (base == kCom2Base) return backendUart(1);
    return nullptr;
}

} // namespace

uint8_t portIn(uint16_t address) {
    backendBeforeAccess(true);
    Uart8250 *u = uartAt(address);
    return u ? uartRead(u, address & 7) : 0xFF; // nothing answers elsewhere
}

void portOut(uint16_t address, uint8_t value) {
    backendBeforeAccess(false);
    Uart8250 *u = uartAt(address);
    if (u) uartWrite(u, address & 7, value);
}

void portIdle(uint16_t base) {
    Uart8250 *u = uartAt(base);
    if (u) {
        uartIdle(u);
    } else {
        backendIdleToNextTick();
    }
}

void portsAwayUntil(uint64_t micros) {
    for (int i = 0; i < 2; i++) uartAwayUntil(backendUart(i), micros);
}

uint64_t portsLineEventBefore(uint64_t until) {
    uint64_t first = 0;
    for (int i = 0; i < 2; i++) {
        // 0 means no event, so it must not win as the smallest: 0 and 500 give 500, 700 and 500
        // also give 500.
        uint64_t at = uartLineEventBefore(backendUart(i), until);
        if (at != 0 && (first == 0 || at < first)) first = at;
    }
    return first;
}

void portsWaitForLineEvent(uint64_t at) {
    uint64_t now = clockMicros();
    // Comparing before subtracting keeps the unsigned difference from wrapping when the moment is
    // near or past.
    if (at > now + kEdgeSpinMicros) clockSleepMicros(at - kEdgeSpinMicros - now);
    clockSpinUntil(at);
}

void portsLineEvents() {
    for (int i = 0; i < 2; i++) uartLineEvents(backendUart(i));
}

// portTakeLowsOutcome returns the shaper's outcome unconverted, so the two sets of constants must
// stay equal.
static_assert(kPortLowsHeld == kShaperLowsHeld && kPortLowDoubtful == kShaperLowDoubtful &&
              kPortCannotBreak == kShaperCannotBreak);

int portTakeLowsOutcome(uint16_t base, char *text, int size) {
    Uart8250 *u = uartAt(base);
    // Emptied before the first return, so text is a valid string for every outcome.
    if (size > 0) text[0] = '\0';
    if (!u) return kPortLowsHeld;
    ShaperLowTimes t;
    int outcome = shaperTakeOutcome(&u->shaper, &t);
    if (outcome == kPortLowDoubtful && size > 0)
        snprintf(text, static_cast<size_t>(size),
                 "low %d was between %.1f and %.1f ms, not sure within %u %% of %.1f ms", t.low,
                 t.shortestMicros / 1000.0, t.longestMicros / 1000.0, kLowTolerancePercent,
                 t.modelledMicros / 1000.0);
    return outcome;
}

uint64_t portQuietSince(uint16_t base) {
    Uart8250 *u = uartAt(base);
    return u ? uartQuietSince(u) : 0;
}

uint64_t portThrEmptySince(uint16_t base) {
    Uart8250 *u = uartAt(base);
    return u ? uartThrEmptySince(u) : 0;
}
