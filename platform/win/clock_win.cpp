// The clock on Windows: local time of day quantised to PC timer ticks, the local date, and
// the performance counter as the monotonic time base for waits.
#include "platform/clock.h"
#include "platform/tick.h"

#include "platform/win/wait_timer_win.h"

#include <windows.h>

namespace {

uint64_t microsSinceMidnight() {
    SYSTEMTIME local;
    GetLocalTime(&local);
    uint64_t seconds = static_cast<uint64_t>(local.wHour) * 3600 + local.wMinute * 60 +
                       (local.wSecond > 59 ? 59 : local.wSecond);
    return seconds * 1000000 + static_cast<uint64_t>(local.wMilliseconds) * 1000;
}

uint64_t counterFrequency() {
    static uint64_t frequency = 0;
    if (frequency == 0) {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        frequency = static_cast<uint64_t>(f.QuadPart);
    }
    return frequency;
}

// A high-resolution waitable timer where the system has one: Sleep keeps to the system's
// timer period (up to 15.6 ms), too coarse for a byte's time at the line's speed.
HANDLE sleepTimer() {
    static HANDLE timer = winMakeWaitTimer();
    return timer;
}

} // namespace

void clockTimeOfDay(TimeOfDay *t) {
    timeOfDayFromMicros(microsSinceMidnight(), t);
}

void clockDate(CalendarDate *d) {
    SYSTEMTIME local;
    GetLocalTime(&local);
    d->year = local.wYear;
    d->month = local.wMonth;
    d->day = local.wDay;
}

void clockPauseSeconds(int seconds) {
    if (seconds <= 0) return;
    clockSleepMicros(static_cast<uint64_t>(seconds) * 1000000);
}

uint64_t clockMicros() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    uint64_t ticks = static_cast<uint64_t>(now.QuadPart);
    uint64_t frequency = counterFrequency();
    return ticks / frequency * 1000000 + ticks % frequency * 1000000 / frequency;
}

void clockSleepMicros(uint64_t micros) {
    if (micros == 0) return;
    HANDLE timer = sleepTimer();
    LARGE_INTEGER due;
    due.QuadPart = -static_cast<LONGLONG>(micros * 10); // relative, in 100 ns
    if (timer && SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
        WaitForSingleObject(timer, INFINITE);
        return;
    }
    Sleep(static_cast<DWORD>((micros + 999) / 1000));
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
