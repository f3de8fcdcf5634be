// The DOS tick: 1193180 / 65536 = 18.2065 ticks per second, about 54.9254 ms each. The
// program counts its line time-outs in changes of the hundredths field, so both clocks derive
// their time of day from a tick count and the hundredths change exactly once per tick.
#pragma once
#include "platform/clock.h"
#include <cstdint>

constexpr uint64_t kTickNumerator = 65536ULL * 1000000ULL; // micros per tick = this / 1193180
constexpr uint64_t kTickDenominator = 1193180ULL;

uint64_t tickIndex(uint64_t microsSinceMidnight);
uint64_t tickStartMicros(uint64_t tick);
void timeOfDayFromMicros(uint64_t microsSinceMidnight, TimeOfDay *t); // tick-quantised
uint32_t microsToNextTick(uint64_t microsSinceMidnight);   // until the hundredths next change
uint32_t microsToNextSecond(uint64_t microsSinceMidnight); // until the seconds next change

constexpr uint64_t kMicrosPerDay = 86400ULL * 1000000ULL; // the tick count restarts at midnight
