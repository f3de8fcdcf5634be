// The line shaper on its own, against a device that records what it is given: only zeros at a
// speed the device cannot make become breaks, and a break on survives a line programming that
// gives the device nothing new.
#include "platform/line_shaper.h"
#include "platform/uart8250.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string record;

void setFormat(void *, uint16_t divisor, uint8_t lcr) {
    record += "F" + std::to_string(divisor) + "/" + std::to_string(lcr) + " ";
}
void writeByte(void *, uint8_t byte, uint64_t, uint64_t) {
    record += "B" + std::to_string(byte) + " ";
}
uint64_t deviceClock = 0;
uint32_t breakEndTakes = 0;   // how long the driver takes to end a break
uint32_t breakStartTakes = 0; // how long it takes to return from beginning one
bool refuseBreaks = false;
bool setBreak(void *, bool on) {
    if (refuseBreaks) {
        record += "refused ";
        return false;
    }
    record += on ? "[ " : "] ";
    deviceClock += on ? breakStartTakes : breakEndTakes;
    return true;
}
uint64_t deviceNow() {
    return deviceClock;
}

const UartLineOps kOps = {nullptr,   nullptr, setFormat, nullptr,
                          writeByte, nullptr, nullptr,   setBreak};

constexpr uint16_t kDivisor110 = 1047;

// A device that cannot make 110 bit/s, programmed for 1200 bit/s 8N2; clock: when its driver
// is done with a request (none: at once).
void breaksAt110On1200(LineShaper *s, uint64_t (*clock)() = deviceNow) {
    shaperInit(s, &kOps, nullptr, clock);
    shaperSetBreakFrom(s, kDivisor110);
    shaperFormat(s, 96, 0x07);
}

TEST(LineShaper, OnlyZerosAtASpeedTheDeviceCannotMakeBecomeBreaks) {
    LineShaper s;
    shaperInit(&s, &kOps, nullptr, nullptr);
    record.clear();
    shaperByte(&s, 0x00, 1000, 101000, kDivisor110, 0x07, 1000); // makes every speed
    shaperSetBreakFrom(&s, kDivisor110);
    shaperFormat(&s, kDivisor110, 0x07);                         // not given to the device
    shaperByte(&s, 0x35, 2000, 102000, kDivisor110, 0x07, 2000); // not a zero
    shaperByte(&s, 0x00, 3000, 103000, 96, 0x07, 3000);          // a speed it makes
    EXPECT_EQ(record, "B0 B53 B0 ");
    shaperByte(&s, 0x00, 4000, 104000, 0, 0x07, 4000); // divisor 0: 65536, slower still
    EXPECT_EQ(record, "B0 B53 B0 [ ");
    // Nine low bits of 65536 / 115200 s: 5.12 s.
    EXPECT_EQ(shaperNextEvent(&s), 4000u + 5120000u);
}

TEST(LineShaper, BreakOnSurvivesALineProgrammingThatChangesNothing) {
    LineShaper s;
    breaksAt110On1200(&s, nullptr);
    record.clear();
    shaperByte(&s, 0x00, 0, 99974, kDivisor110, 0x07, 0);
    shaperFormat(&s, 96, 0x07); // the same: nothing, the break stays
    shaperFormat(&s, 96, 0x1F); // another format ends a break on some drivers: given again
    shaperService(&s, 81796);
    EXPECT_EQ(record, "[ F96/31 [ ");
    shaperService(&s, 81797);
    EXPECT_EQ(record, "[ F96/31 [ ] ");
    EXPECT_EQ(shaperNextEvent(&s), 0u);
}

// A break that ends late (the program woke late, or the driver took its time) must not eat into
// the stop bits: the next zero's break waits for them and then keeps its whole low time. A byte
// the device can make is never sent into a break: the break ends first.
TEST(LineShaper, ALateBreakEndStillLeavesTheStopBitsHigh) {
    LineShaper s;
    breaksAt110On1200(&s, nullptr);
    record.clear();
    // 8N2 at 110 bit/s: 81797 us low, 18177 us of stop bits, 99974 us a byte.
    shaperByte(&s, 0x00, 0, 99974, kDivisor110, 0x07, 0);
    shaperService(&s, 83400); // 1603 us late
    shaperByte(&s, 0x00, 99974, 199948, kDivisor110, 0x07, 99974);
    EXPECT_EQ(record, "[ ] ");
    EXPECT_EQ(shaperNextEvent(&s), 83400u + 18177u);
    shaperService(&s, 83400 + 18177);
    EXPECT_EQ(record, "[ ] [ ");
    EXPECT_EQ(shaperNextEvent(&s), 83400u + 18177u + 81797u);
    shaperService(&s, 83400 + 18177 + 81797);
    EXPECT_EQ(record, "[ ] [ ] ");

    // The third zero's break is still waiting when the speed changes (a ninth of the time a bit
    // at 1200 bit/s takes against 110): its low time shrinks as the byte does, and a byte at
    // the new speed ends it.
    shaperByte(&s, 0x00, 199948, 299922, kDivisor110, 0x07, 199948);
    uint64_t on = 83400 + 18177 + 81797 + 18177;
    EXPECT_EQ(shaperNextEvent(&s), on);
    shaperRetime(&s, 99974, 9167, 200000);
    shaperService(&s, on);
    EXPECT_EQ(shaperNextEvent(&s), on + 81797u * 9167 / 99974);
    shaperByte(&s, 0x00, on + 1000, on + 10167, 96, 0x07, on + 1000);
    EXPECT_EQ(record, "[ ] [ ] [ ] B0 ");
    EXPECT_EQ(shaperNextEvent(&s), 0u);
}

// The driver ends the break only 1400 us after it was asked (a USB control request): the stop
// bits count from then.
TEST(LineShaper, TheStopBitsCountFromWhenTheDriverEndedTheBreak) {
    LineShaper s;
    breaksAt110On1200(&s);
    record.clear();
    breakEndTakes = 1400;
    shaperByte(&s, 0x00, 0, 99974, kDivisor110, 0x07, 0);
    deviceClock = 81797;
    shaperService(&s, deviceClock);
    EXPECT_EQ(deviceClock, 83197u);
    shaperByte(&s, 0x00, 99974, 199948, kDivisor110, 0x07, 99974);
    EXPECT_EQ(record, "[ ] ");
    EXPECT_EQ(shaperNextEvent(&s), 83197u + 18177u);
    breakEndTakes = 0;
}

// A break asked for late (the program woke 7 ms late) or done late by the driver keeps its
// whole low time; a few microseconds late, it keeps the modelled end.
TEST(LineShaper, ABreakBegunLateKeepsItsWholeLowTime) {
    LineShaper s;
    breaksAt110On1200(&s);
    deviceClock = 7000;
    shaperByte(&s, 0x00, 0, 99974, kDivisor110, 0x07, 7000);
    EXPECT_EQ(shaperNextEvent(&s), 7000u + 81797u);
    shaperService(&s, 7000 + 81797);
    deviceClock = 99974 + 18177 + 20;
    shaperByte(&s, 0x00, 99974 + 18177, 199948, kDivisor110, 0x07, deviceClock);
    EXPECT_EQ(shaperNextEvent(&s), 99974u + 18177u + 81797u);
}

// The driver returns 2.5 ms after the break was asked for: it took effect somewhere in those
// 2.5 ms (an emulated adapter's took it at once and completed late; another took one 5 ms after
// the ask). The low is centred on them, 1.25 ms past the modelled end: within tolerance
// whichever it was, and the shaper finds it held.
TEST(LineShaper, ABreakWhoseDriverReturnsLateIsCentredOnTheDriversTime) {
    LineShaper s;
    breaksAt110On1200(&s);
    deviceClock = 0;
    breakStartTakes = 2500;
    shaperByte(&s, 0x00, 0, 99974, kDivisor110, 0x07, 0);
    breakStartTakes = 0;
    EXPECT_EQ(shaperNextEvent(&s), 81797u + 1250u);
    deviceClock = 81797 + 1250;
    shaperService(&s, deviceClock);
    EXPECT_EQ(shaperTakeOutcome(&s, nullptr), kShaperLowsHeld);
}

// A break that took effect 5.5 ms after it was asked for (as one did under load, and ended at
// the modelled moment: a low of 76.3 ms) keeps a low within tolerance: 79.0 ms if it took
// effect as the driver returned, 84.5 ms if at the ask.
TEST(LineShaper, ABreakThatTookEffectLateKeepsItsLowWithinTolerance) {
    LineShaper s;
    breaksAt110On1200(&s);
    deviceClock = 0;
    breakStartTakes = 5500;
    shaperByte(&s, 0x00, 0, 99974, kDivisor110, 0x07, 0);
    breakStartTakes = 0;
    uint64_t end = shaperNextEvent(&s);
    EXPECT_EQ(end, 81797u + 2750u);
    EXPECT_GE(end - 5500, 81797u - 81797u * 5 / 100);
    EXPECT_LE(end, 81797u + 81797u * 5 / 100);
    deviceClock = end;
    shaperService(&s, end);
    EXPECT_EQ(shaperTakeOutcome(&s, nullptr), kShaperLowsHeld);
}

// A driver that takes 9 ms over the break: no end keeps the low within tolerance from both
// ends of that time. It ends no later than the tolerance after the ask (before the stop bit's
// sampling point), and the shaper tells that the low may have left its tolerance, with its
// shortest and longest length; the next look starts afresh.
TEST(LineShaper, ABreakTakenTooLateForTheToleranceIsDoubtful) {
    LineShaper s;
    breaksAt110On1200(&s);
    deviceClock = 0;
    breakStartTakes = 9000;
    shaperByte(&s, 0x00, 0, 99974, kDivisor110, 0x07, 0);
    breakStartTakes = 0;
    EXPECT_EQ(shaperNextEvent(&s), 81797u + 4089u);
    deviceClock = 81797 + 4089;
    shaperService(&s, deviceClock);
    ShaperLowTimes t{};
    ASSERT_EQ(shaperTakeOutcome(&s, &t), kShaperLowDoubtful);
    EXPECT_EQ(t.low, 1);
    EXPECT_EQ(t.shortestMicros, 81797u + 4089u - 9000u);
    EXPECT_EQ(t.longestMicros, 81797u + 4089u);
    EXPECT_EQ(t.modelledMicros, 81797u);
    EXPECT_EQ(shaperTakeOutcome(&s, &t), kShaperLowsHeld);
}

// An end of break 140 ms late (the program got no processor, as under load: a low of 221.9 ms),
// and one whose driver took 5 ms to end it: each low that may have been longer than its
// tolerance is told, the first of them with its number.
TEST(LineShaper, ALateEndOfBreakIsDoubtful) {
    LineShaper s;
    breaksAt110On1200(&s);
    deviceClock = 0;
    shaperByte(&s, 0x00, 0, 99974, kDivisor110, 0x07, 0);
    shaperService(&s, 81797);
    shaperByte(&s, 0x00, 99974, 199948, kDivisor110, 0x07, 99974);
    deviceClock = 99974 + 81797 + 140000;
    shaperService(&s, deviceClock);
    ShaperLowTimes t{};
    ASSERT_EQ(shaperTakeOutcome(&s, &t), kShaperLowDoubtful);
    EXPECT_EQ(t.low, 2);
    EXPECT_EQ(t.shortestMicros, 81797u + 140000u);
    EXPECT_EQ(t.longestMicros, 81797u + 140000u);

    uint64_t on = deviceClock + 18177;
    shaperByte(&s, 0x00, on, on + 99974, kDivisor110, 0x07, on);
    deviceClock = on + 81797;
    breakEndTakes = 5000;
    shaperService(&s, deviceClock);
    breakEndTakes = 0;
    ASSERT_EQ(shaperTakeOutcome(&s, &t), kShaperLowDoubtful);
    EXPECT_EQ(t.low, 1);
    EXPECT_EQ(t.shortestMicros, 81797u);
    EXPECT_EQ(t.longestMicros, 81797u + 5000u);
}

// The wake-up's fifth zero, cut by the change to the transfer speed, and a low ended by a byte
// the device makes are not lows of their modelled length: they are not judged.
TEST(LineShaper, ALowCutShortIsNotJudged) {
    LineShaper s;
    breaksAt110On1200(&s);
    deviceClock = 0;
    shaperByte(&s, 0x00, 0, 99974, kDivisor110, 0x07, 0);
    shaperRetime(&s, 99974, 9167, 1000);
    deviceClock = shaperNextEvent(&s);
    shaperService(&s, deviceClock);
    shaperByte(&s, 0x00, 200000, 299974, kDivisor110, 0x07, 200000);
    shaperByte(&s, 0x35, 201000, 210167, 96, 0x07, 201000);
    EXPECT_EQ(shaperTakeOutcome(&s, nullptr), kShaperLowsHeld);
}

// A device that refuses the break (a driver without break control, EOPNOTSUPP) and does not
// make the speed gets none of the zeros, and says so until its next opening.
TEST(LineShaper, ARefusedBreakWithoutTheSpeedSendsNothing) {
    LineShaper s;
    breaksAt110On1200(&s);
    shaperFormat(&s, kDivisor110, 0x07);
    record.clear();
    refuseBreaks = true;
    shaperByte(&s, 0x00, 0, 99974, kDivisor110, 0x07, 0);
    shaperByte(&s, 0x00, 99974, 199948, kDivisor110, 0x07, 99974);
    refuseBreaks = false;
    EXPECT_EQ(record, "refused ");
    EXPECT_EQ(shaperNextEvent(&s), 0u);
    EXPECT_EQ(shaperTakeOutcome(&s, nullptr), kShaperCannotBreak);
    EXPECT_EQ(shaperTakeOutcome(&s, nullptr), kShaperCannotBreak);
    shaperSetBreakFrom(&s, kDivisor110);
    EXPECT_EQ(shaperTakeOutcome(&s, nullptr), kShaperLowsHeld);
}

// One that reads 110 bit/s back gets the speed at the refusal, and that zero and the rest as
// bytes; a new line programming at 110 bit/s reaches it too.
TEST(LineShaper, ARefusedBreakFallsBackToBytesWhereTheDeviceReadsTheSpeedBack) {
    LineShaper s;
    breaksAt110On1200(&s);
    shaperSetBytesIfRefused(&s, true);
    shaperFormat(&s, kDivisor110, 0x07);
    record.clear();
    refuseBreaks = true;
    shaperByte(&s, 0x00, 0, 99974, kDivisor110, 0x07, 0);
    refuseBreaks = false;
    shaperByte(&s, 0x00, 99974, 199948, kDivisor110, 0x07, 99974);
    shaperFormat(&s, 96, 0x07);
    shaperFormat(&s, kDivisor110, 0x07);
    EXPECT_EQ(record, "refused F1047/7 B0 B0 F96/7 F1047/7 ");
    EXPECT_EQ(shaperTakeOutcome(&s, nullptr), kShaperLowsHeld);
}

} // namespace
