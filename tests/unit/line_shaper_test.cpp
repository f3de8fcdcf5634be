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
void setBreak(void *, bool on) {
    record += on ? "[ " : "] ";
    deviceClock += on ? breakStartTakes : breakEndTakes;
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

// A break asked for on time, whose driver returns late (the adapter's control transfer
// completed 2.5 ms after the adapter took it, seen in an emulated guest), began when it was
// asked for: it ends at the modelled moment, not 2.5 ms later past the stop bit's sample.
TEST(LineShaper, ABreakWhoseDriverReturnsLateEndsOnTime) {
    LineShaper s;
    breaksAt110On1200(&s);
    deviceClock = 0;
    breakStartTakes = 2500;
    shaperByte(&s, 0x00, 0, 99974, kDivisor110, 0x07, 0);
    EXPECT_EQ(shaperNextEvent(&s), 81797u);
    breakStartTakes = 0;
}

} // namespace
