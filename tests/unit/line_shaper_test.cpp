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
void setBreak(void *, bool on) {
    record += on ? "[ " : "] ";
}

const UartLineOps kOps = {nullptr,   nullptr, setFormat, nullptr,
                          writeByte, nullptr, nullptr,   setBreak};

constexpr uint16_t kDivisor110 = 1047;

TEST(LineShaper, OnlyZerosAtASpeedTheDeviceCannotMakeBecomeBreaks) {
    LineShaper s;
    shaperInit(&s, &kOps, nullptr);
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
    shaperInit(&s, &kOps, nullptr);
    shaperSetBreakFrom(&s, kDivisor110);
    shaperFormat(&s, 96, 0x07);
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

} // namespace
