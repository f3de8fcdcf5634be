// Virtual clock: a monotonic microsecond count that moves only when the program polls or
// waits, and a wall clock that is that count plus an offset set by simSetDateTime.
#include "platform/clock.h"
#include "platform/sim/sim_control.h"
#include "platform/sim/sim_internal.h"
#include "platform/tick.h"

static uint64_t virtualMicros = 0;
static int64_t wallOffsetMicros = 0; // wall time (micros since 1970-01-01) minus virtualMicros

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
static int64_t daysFromCivil(int y, int m, int d) {
    y -= m <= 2;
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

static void civilFromDays(int64_t z, CalendarDate *out) {
    z += 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    out->year = static_cast<int>(yoe + era * 400 + (m <= 2));
    out->month = m;
    out->day = d;
}

static uint64_t wallMicros() {
    return virtualMicros + wallOffsetMicros;
}
static uint64_t microsSinceMidnight() {
    return wallMicros() % kMicrosPerDay;
}

// The wall clock is put on the first tick that starts in the given second, so the time of
// day reads that second at once.
void simSetDateTime(int year, int month, int day, int hour, int minute, int second) {
    uint64_t inDay = (hour * 3600ULL + minute * 60ULL + second) * 1000000ULL;
    uint64_t aligned = inDay == 0 ? 0 : tickStartMicros(tickIndex(inDay - 1) + 1);
    int64_t wall =
        daysFromCivil(year, month, day) * 86400LL * 1000000LL + static_cast<int64_t>(aligned);
    wallOffsetMicros = wall - static_cast<int64_t>(virtualMicros);
}

void simClockReset() {
    virtualMicros = 0;
    simSetDateTime(2026, 12, 23, 10, 0, 0);
}

// Before any simReset the clock already stands at the start date.
[[maybe_unused]] static const bool clockReady = (simClockReset(), true);

uint64_t simNowMicros() {
    return virtualMicros;
}
void simAdvanceMicros(uint64_t micros) {
    virtualMicros += micros;
}

void clockTimeOfDay(TimeOfDay *t) {
    virtualMicros += kSimPollMicros;
    timeOfDayFromMicros(microsSinceMidnight(), t);
}

void clockDate(CalendarDate *d) {
    civilFromDays(wallMicros() / kMicrosPerDay, d);
}

namespace {
void (*pauseObserver)(int, void *) = nullptr;
void *pauseObserverContext = nullptr;
} // namespace

void simSetPauseObserver(void (*observer)(int seconds, void *context), void *context) {
    pauseObserver = observer;
    pauseObserverContext = context;
}

void clockPauseSeconds(int seconds) {
    if (pauseObserver) pauseObserver(seconds, pauseObserverContext);
    if (seconds > 0) virtualMicros += static_cast<uint64_t>(seconds) * 1000000;
}

uint64_t clockMicros() {
    return virtualMicros;
}
void clockSleepMicros(uint64_t micros) {
    virtualMicros += micros;
}
void clockSpinUntil(uint64_t micros) {
    if (micros > virtualMicros) virtualMicros = micros;
}
uint32_t clockMicrosToNextTick() {
    return microsToNextTick(microsSinceMidnight());
}

uint32_t clockMillisToNextSecond() {
    return (microsToNextSecond(microsSinceMidnight()) + 999) / 1000;
}
