#include "link/wait.h"

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/port.h"

void waitSeconds(int seconds) {
    conFlush();
    if (seconds > 0) portsAwayUntil(clockMicros() + static_cast<uint64_t>(seconds) * 1000000);
    clockPauseSeconds(seconds);
}

void waitMicros(uint64_t micros) {
    conFlush();
    portsAwayUntil(clockMicros() + micros);
    clockSleepMicros(micros);
}

void waitForUart(uint16_t base) {
    conFlush();
    portIdle(base);
}
