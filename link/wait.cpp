#include "link/wait.h"

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/port.h"

void waitSeconds(int seconds) {
    conFlush();
    if (seconds > 0) portsAwayUntil(clockMicros() + static_cast<uint64_t>(seconds) * 1000000);
    clockPauseSeconds(seconds);
}

// A timed break on a line starts and ends at its own moments, within a pause as well.
void waitMicros(uint64_t micros) {
    conFlush();
    uint64_t until = clockMicros() + micros;
    portsAwayUntil(until);
    uint64_t edge = portsLineEventBefore(until);
    if (edge == 0) {
        clockSleepMicros(micros);
        return;
    }
    for (; edge != 0; edge = portsLineEventBefore(until)) {
        portsWaitForLineEvent(edge);
        portsLineEvents();
    }
    uint64_t now = clockMicros();
    if (until > now) clockSleepMicros(until - now);
}

void waitForUart(uint16_t base) {
    conFlush();
    portIdle(base);
}
