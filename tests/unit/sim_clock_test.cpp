// Tick maths, the virtual clock and the scripted keyboard of the simulated platform.
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/pc.h"
#include "platform/sim/sim_control.h"
#include "platform/tick.h"
#include "tests/unit/test_globals.h"

#include <gtest/gtest.h>

namespace {

// Checks the tick arithmetic on its own first, then the simulated clock and keyboard built on the
// same idea of time. The tick tests pass in microseconds since midnight and compare index, tick
// start and displayed time with each other. The fixture tests share one global simulated clock,
// which moves only when a test advances it, waits, or reads the time of day, so elapsed times can
// be compared exactly. This helper turns a wall-clock time into those microseconds.
uint64_t at(int h, int m, int s, int micros = 0) {
    return ((h * 60ULL + m) * 60 + s) * 1000000ULL + micros;
}

TEST(TickMaths, EighteenPointTwoTicksPerSecond) {
    EXPECT_EQ(tickIndex(0), 0u);
    EXPECT_EQ(tickIndex(at(0, 0, 10)), 182u); // 182.06 ticks in ten seconds
    EXPECT_EQ(tickIndex(at(1, 0, 0)), 65543u);
    EXPECT_EQ(tickStartMicros(1), 54926u); // 54925.4 us rounded up
    for (uint64_t t : {1ULL, 2ULL, 1000ULL, 65543ULL, 1573000ULL}) {
        // Rounding the start up is what makes this round trip hold: 54926 is already in tick 1,
        // while 54925, one microsecond earlier, still belongs to tick 0.
        EXPECT_EQ(tickIndex(tickStartMicros(t)), t);
        EXPECT_EQ(tickIndex(tickStartMicros(t) - 1), t - 1);
    }
}

TEST(TickMaths, TimeOfDayIsTheStartOfTheCurrentTick) {
    TimeOfDay t;
    timeOfDayFromMicros(at(10, 20, 30, 999999), &t);
    EXPECT_EQ(t.hour, 10);
    EXPECT_EQ(t.minute, 20);
    EXPECT_EQ(t.second, 30);
    uint64_t start = tickStartMicros(tickIndex(at(10, 20, 30, 999999)));
    // The hundredths come from the start of the tick, not from the 999999 microseconds passed in,
    // so they lag the real time by up to 5.5 hundredths.
    EXPECT_EQ(t.hundredths, static_cast<int>(start / 10000 % 100));
    timeOfDayFromMicros(at(23, 59, 59, 999999), &t);
    EXPECT_EQ(t.hour, 23);
    EXPECT_EQ(t.second, 59);
}

TEST(TickMaths, HundredthsChangeExactlyOncePerTick) {
    // Walk ten seconds in 1 ms steps around a minute boundary and across midnight.
    for (uint64_t base : {at(9, 59, 55), at(23, 59, 55)}) {
        TimeOfDay prev;
        timeOfDayFromMicros(base, &prev);
        uint64_t prevTick = tickIndex(base);
        int changes = 0;
        for (uint64_t m = base; m < base + 10000000; m += 1000) {
            uint64_t inDay = m % kMicrosPerDay;
            TimeOfDay t;
            timeOfDayFromMicros(inDay, &t);
            uint64_t tick = tickIndex(inDay);
            // Compared with != because the index falls back to 0 at midnight, and that step must
            // count as a new tick too. Steps of 1 ms are far shorter than a tick, so none is
            // skipped.
            bool newTick = tick != prevTick;
            EXPECT_EQ(t.hundredths != prev.hundredths, newTick) << "at " << inDay;
            changes += newTick;
            prev = t;
            prevTick = tick;
        }
        // Ten seconds hold about 182.06 ticks. The margin covers where the first tick begins and
        // the last tick of the day, which midnight cuts short.
        EXPECT_GE(changes, 181);
        EXPECT_LE(changes, 184);
    }
}

TEST(TickMaths, TimeToNextChanges) {
    for (uint64_t m : {uint64_t{0}, uint64_t{1}, uint64_t{54925}, uint64_t{54926},
                       at(12, 0, 0, 500000), at(23, 59, 59, 990000)}) {
        TimeOfDay now, before, after;
        timeOfDayFromMicros(m, &now);
        uint32_t dt = microsToNextTick(m);
        ASSERT_GT(dt, 0u);
        // The wait must be exact: one microsecond less still shows the old tick, the full wait
        // shows the new one. The modulo carries the 23:59:59.99 case into the next day.
        timeOfDayFromMicros((m + dt - 1) % kMicrosPerDay, &before);
        timeOfDayFromMicros((m + dt) % kMicrosPerDay, &after);
        EXPECT_EQ(before.hundredths, now.hundredths);
        EXPECT_NE(after.hundredths, now.hundredths);

        uint32_t ds = microsToNextSecond(m);
        ASSERT_GT(ds, 0u);
        // The displayed second changes only at a tick start, so the wait can exceed a second by up
        // to one tick. From 0, tick 18 starts near 0.989 s and tick 19 near 1.044 s, which makes
        // the wait about 1.044 s.
        EXPECT_LE(ds, 1000000u + 54926u);
        timeOfDayFromMicros((m + ds - 1) % kMicrosPerDay, &before);
        timeOfDayFromMicros((m + ds) % kMicrosPerDay, &after);
        EXPECT_EQ(before.second, now.second);
        EXPECT_NE(after.second, now.second);
    }
}

// The tests expect absolute values, such as a count of exactly 5000 after one advance, so each
// must begin with the clock back at zero.
class VirtualClockTest : public ::testing::Test {
  protected:
    void SetUp() override { resetGlobals(); }
};

TEST_F(VirtualClockTest, StartsAtResetDateAndTime) {
    CalendarDate d;
    clockDate(&d);
    EXPECT_EQ(d.year, 2026);
    EXPECT_EQ(d.month, 12);
    EXPECT_EQ(d.day, 23);
    TimeOfDay t;
    clockTimeOfDay(&t);
    EXPECT_EQ(t.hour, 10);
    EXPECT_EQ(t.minute, 0);
    EXPECT_EQ(t.second, 0);
    EXPECT_LT(t.hundredths, 6); // the first tick of that second
    // Only the time-of-day read costs a poll; reading the date leaves the clock alone.
    EXPECT_EQ(simNowMicros(), kSimPollMicros);
}

TEST_F(VirtualClockTest, PollingAdvancesTimeSoLoopsEnd) {
    TimeOfDay first, t;
    clockTimeOfDay(&first);
    int polls = 1;
    do {
        clockTimeOfDay(&t);
        polls++;
    } while (t.hundredths == first.hundredths);
    // The tick that starts at 10:00:00 exactly lasts about 55 ms of 10 us polls.
    EXPECT_NEAR(polls, 5493, 2);
}

TEST_F(VirtualClockTest, WaitsJumpAndDateRollsOverMidnight) {
    simSetDateTime(2024, 2, 28, 23, 59, 58);
    uint64_t before = clockMicros();
    clockPauseSeconds(1);
    EXPECT_EQ(clockMicros() - before, 1000000u);
    // Together the waits make 2.5 s, from 23:59:58 to about half a second past midnight, so the
    // second reads 0 and the date has moved on once.
    clockSleepMicros(1500000);
    CalendarDate d;
    clockDate(&d);
    EXPECT_EQ(d.month, 2);
    EXPECT_EQ(d.day, 29); // leap year
    TimeOfDay t;
    clockTimeOfDay(&t);
    EXPECT_EQ(t.hour, 0);
    EXPECT_EQ(t.second, 0);
    simAdvanceMicros(86400ULL * 1000000);
    clockDate(&d);
    EXPECT_EQ(d.month, 3);
    EXPECT_EQ(d.day, 1);
}

TEST_F(VirtualClockTest, SetDateTimeKeepsTheMonotonicCount) {
    simAdvanceMicros(5000);
    simSetDateTime(2000, 1, 1, 0, 0, 0);
    // Moving the date back by years must not disturb the running count that elapsed times are
    // measured with.
    EXPECT_EQ(simNowMicros(), 5000u);
    simSetDateTime(2031, 12, 31, 23, 0, 0);
    CalendarDate d;
    clockDate(&d);
    EXPECT_EQ(d.year, 2031);
    EXPECT_EQ(d.day, 31);
}

TEST_F(VirtualClockTest, NextTickAndNextSecondMatchTheTimeOfDay) {
    simAdvanceMicros(123456);
    TimeOfDay now, later;
    clockTimeOfDay(&now);
    simAdvanceMicros(clockMillisToNextSecond() * 1000ULL);
    clockTimeOfDay(&later);
    EXPECT_EQ(later.second, now.second + 1);
    uint32_t dt = clockMicrosToNextTick();
    TimeOfDay t1;
    clockTimeOfDay(&t1); // +10 us
    // Keeps the unsigned subtraction below from wrapping round.
    ASSERT_GT(dt, 20u);
    // The two reads around this jump add 10 us each before they sample the time, so 10 + (dt - 20)
    // + 10 is exactly dt.
    simAdvanceMicros(dt - 20);
    TimeOfDay t2;
    clockTimeOfDay(&t2); // lands exactly on the tick start
    EXPECT_NE(t2.hundredths, t1.hundredths);
}

TEST_F(VirtualClockTest, KeysComeInOrderWithDelays) {
    simPushKey('a');
    simPushExtendedKey(72);
    simPushDelayMillis(500);
    simPushText("bc");
    // An extended key counts as two, the 0 prefix and its code, and a delay counts as none: 1 + 2
    // + 2.
    EXPECT_EQ(simKeysLeft(), 5);
    EXPECT_TRUE(conKeyWaiting());
    EXPECT_EQ(conReadKey(), 'a');
    EXPECT_EQ(conReadKey(), 0);
    uint64_t readAt = simNowMicros();
    EXPECT_EQ(conReadKey(), 72);
    // The delay runs from the moment the key before it was read.
    EXPECT_FALSE(conKeyWaiting());
    EXPECT_FALSE(conWaitKey(100));
    EXPECT_GE(simNowMicros() - readAt, 100000u);
    // The wait returns as soon as the key is due, 500 ms after the read, rather than using up its
    // ten seconds.
    EXPECT_TRUE(conWaitKey(10000));
    EXPECT_EQ(simNowMicros() - readAt, 500000u);
    EXPECT_EQ(conReadKey(), 'b');
    EXPECT_EQ(simKeysLeft(), 1);
    EXPECT_EQ(conReadKey(), 'c');
    EXPECT_EQ(simKeysLeft(), 0);
}

TEST_F(VirtualClockTest, ReadKeyWaitsOutADelay) {
    simPushDelayMillis(2000);
    simPushKey(kKeyEsc);
    uint64_t start = simNowMicros();
    EXPECT_EQ(conReadKey(), kKeyEsc);
    EXPECT_EQ(simNowMicros() - start, 2000000u);
}

TEST_F(VirtualClockTest, ConsecutiveDelaysAddUp) {
    simPushDelayMillis(300);
    simPushDelayMillis(700);
    simPushKey('x');
    uint64_t start = simNowMicros();
    // The delays make 1000 ms, so this wait ends 1 ms early. The next one needs only that last
    // millisecond of its five, which gives exactly 1000000 us.
    EXPECT_FALSE(conWaitKey(999));
    EXPECT_TRUE(conWaitKey(5));
    EXPECT_EQ(simNowMicros() - start, 1000000u);
}

TEST_F(VirtualClockTest, BellAndCursorAreCounted) {
    conBell();
    conBell();
    conCursorNormal();
    EXPECT_EQ(simBellCount(), 2);
    EXPECT_EQ(simCursorNormalCount(), 1);
    simReset();
    EXPECT_EQ(simBellCount(), 0);
    EXPECT_EQ(simCursorNormalCount(), 0);
}

using VirtualClockDeathTest = VirtualClockTest;

// Each statement dies in a child process, so the test itself goes on. The loop covers code that
// keeps waiting with a timeout: with the script empty it must abort as well, or a test would hang
// forever.
TEST_F(VirtualClockDeathTest, WaitingForAMissingKeyAborts) {
    EXPECT_DEATH(conReadKey(), "no key left");
    EXPECT_DEATH(
        {
            for (;;) conWaitKey(1000);
        },
        "no key left");
}

} // namespace
