// The clock on the system: local time of day quantised to PC timer ticks, the local date,
// and a monotonic time base for waits.
#include "platform/clock.h"
#include "platform/tick.h"
#include <cerrno>
#include <ctime>

namespace {

void localNow(tm *local, long *nanos) {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    localtime_r(&now.tv_sec, local);
    *nanos = now.tv_nsec;
}

uint64_t microsSinceMidnight() {
    tm local;
    long nanos;
    localNow(&local, &nanos);
    uint64_t seconds = static_cast<uint64_t>(local.tm_hour) * 3600 + local.tm_min * 60 +
                       (local.tm_sec > 59 ? 59 : local.tm_sec); // a leap second holds at :59
    return seconds * 1000000 + static_cast<uint64_t>(nanos) / 1000;
}

void sleepFor(timespec wait) {
    // A signal (resize, continue after a stop) cuts the sleep short: sleep on.
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

} // namespace

void clockTimeOfDay(TimeOfDay *t) {
    timeOfDayFromMicros(microsSinceMidnight(), t);
}

void clockDate(CalendarDate *d) {
    tm local;
    long nanos;
    localNow(&local, &nanos);
    d->year = local.tm_year + 1900;
    d->month = local.tm_mon + 1;
    d->day = local.tm_mday;
}

void clockPauseSeconds(int seconds) {
    if (seconds <= 0) return;
    sleepFor(timespec{seconds, 0});
}

uint64_t clockMicros() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000 + static_cast<uint64_t>(now.tv_nsec) / 1000;
}

void clockSleepMicros(uint64_t micros) {
    sleepFor(timespec{static_cast<time_t>(micros / 1000000),
                      static_cast<long>(micros % 1000000) * 1000});
}

void clockSpinUntil(uint64_t micros) {
    while (clockMicros() < micros) {
    }
}

uint32_t clockMicrosToNextTick() {
    return microsToNextTick(microsSinceMidnight());
}

uint32_t clockMillisToNextSecond() {
    // The time of day's second changes with the tick that carries it, not with the system's.
    return (microsToNextSecond(microsSinceMidnight()) + 999) / 1000;
}
