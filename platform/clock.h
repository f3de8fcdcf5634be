// Clock: a time of day that advances in DOS ticks of about 55 ms (18.2 per second), the
// unit of the line's time-outs; the date; whole-second pauses; and a microsecond time base
// for the serial line model.
#pragma once
#include <cstdint>

struct TimeOfDay {
    int hour;
    int minute;
    int second;
    int hundredths; // changes once per tick
};

struct CalendarDate {
    int year;
    int month;
    int day;
};

void clockTimeOfDay(TimeOfDay *t);
void clockDate(CalendarDate *d);
void clockPauseSeconds(int seconds); // keys stay queued

uint64_t clockMicros();                 // monotonic microseconds
void clockSleepMicros(uint64_t micros); // a timed pause
void clockSpinUntil(uint64_t micros);   // on the processor until clockMicros() reaches it
uint32_t clockMicrosToNextTick();       // time until the hundredths field next changes
uint32_t clockMillisToNextSecond();     // time until the seconds field next changes
