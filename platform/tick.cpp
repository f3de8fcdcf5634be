// Tick maths shared by both clocks. All integer: tick n starts at the first microsecond m
// with m * 1193180 / 65536000000 >= n.
#include "platform/tick.h"

uint64_t tickIndex(uint64_t microsSinceMidnight) {
    return microsSinceMidnight * kTickDenominator / kTickNumerator;
}

uint64_t tickStartMicros(uint64_t tick) {
    return (tick * kTickNumerator + kTickDenominator - 1) / kTickDenominator;
}

void timeOfDayFromMicros(uint64_t microsSinceMidnight, TimeOfDay *t) {
    uint64_t start = tickStartMicros(tickIndex(microsSinceMidnight % kMicrosPerDay));
    uint64_t hundredths = start / 10000;
    t->hundredths = static_cast<int>(hundredths % 100);
    uint64_t seconds = hundredths / 100;
    t->second = static_cast<int>(seconds % 60);
    t->minute = static_cast<int>(seconds / 60 % 60);
    t->hour = static_cast<int>(seconds / 3600 % 24);
}

// The next change comes with the next tick, or at midnight when the day ends first.
static uint64_t nextTickStart(uint64_t m) {
    uint64_t next = tickStartMicros(tickIndex(m) + 1);
    return next < kMicrosPerDay ? next : kMicrosPerDay;
}

uint32_t microsToNextTick(uint64_t microsSinceMidnight) {
    uint64_t m = microsSinceMidnight % kMicrosPerDay;
    return static_cast<uint32_t>(nextTickStart(m) - m);
}

uint32_t microsToNextSecond(uint64_t microsSinceMidnight) {
    uint64_t m = microsSinceMidnight % kMicrosPerDay;
    // The seconds field follows the start of the current tick, so it changes with the first
    // tick that starts on or after the next whole second.
    uint64_t boundary = (tickStartMicros(tickIndex(m)) / 1000000 + 1) * 1000000;
    uint64_t change = tickStartMicros(tickIndex(boundary - 1) + 1);
    if (change > kMicrosPerDay) change = kMicrosPerDay;
    return static_cast<uint32_t>(change - m);
}
