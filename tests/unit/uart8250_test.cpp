// The software 8250 against a scripted line backend and a hand-driven clock: the moments at
// which the polled driver looks at the chip are chosen exactly, so that an event falling
// between two looks is pinned rather than left to chance.
#include "platform/uart8250.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr uint32_t kByteMicros = 9167; // 1200 bit/s, 8N2
constexpr uint8_t kLsrDataReady = 0x01;
constexpr uint8_t kLsrOverrun = 0x02;
constexpr uint8_t kLsrThrEmpty = 0x20;

struct ScriptedByte {
    uint8_t byte;
    uint64_t due; // when the backend has it
};

// One line: bytes the backend hands over from their due time on, as a device does (it does
// not say when they came) or with their exact moment.
struct ScriptedLine {
    std::vector<ScriptedByte> incoming;
    size_t next = 0;
    bool tellsTimes = false;
    std::vector<uint8_t> written;
};

uint64_t fakeNow = 0;
uint64_t lateWakeMicros = 0; // how much later than asked the system wakes the program
ScriptedLine *line = nullptr;

uint64_t nowMicros() {
    return fakeNow;
}
uint32_t toNextTick() {
    return 54925 - static_cast<uint32_t>(fakeNow % 54925);
}

bool lineOpen(void *) {
    return true;
}
void setFormat(void *, uint16_t, uint8_t) {}
void setModem(void *, uint8_t) {}
void writeByte(void *, uint8_t byte, uint64_t, uint64_t) {
    line->written.push_back(byte);
}
int readAvailable(void *, uint8_t *bytes, uint64_t *times, int max, uint64_t now) {
    int n = 0;
    while (n < max && line->next < line->incoming.size() && line->incoming[line->next].due <= now) {
        bytes[n] = line->incoming[line->next].byte;
        times[n] = line->tellsTimes ? line->incoming[line->next].due : 0;
        line->next++;
        n++;
    }
    return n;
}
void waitReadable(void *, uint64_t deadline, bool watch) {
    uint64_t until = deadline;
    if (watch && line->next < line->incoming.size() && line->incoming[line->next].due < until)
        until = line->incoming[line->next].due;
    if (until > fakeNow) fakeNow = until + lateWakeMicros;
}

const UartLineOps kOps = {lineOpen,  lineOpen,      setFormat,    setModem,
                          writeByte, readAvailable, waitReadable, nullptr};
const UartClock kClock = {nowMicros, toNextTick};

class Uart8250Test : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        fakeNow = 1000000;
        lateWakeMicros = 0;
        line = &script;
        script.tellsTimes = GetParam();
        uartInit(&u, &kOps, &script, &kClock);
        uartWrite(&u, 3, 0x87); // 1200 bit/s, 8N2
        uartWrite(&u, 0, 96);
        uartWrite(&u, 1, 0);
        uartWrite(&u, 3, 0x07);
        uartRead(&u, 0);
        uartRead(&u, 5);
    }
    void TearDown() override { line = nullptr; }
    Uart8250 u;
    ScriptedLine script;
};

// The receive loop of the driver: look at LSR, read the time of day (which takes a little
// time), then hand the processor back until something may have changed. A byte that comes
// due between the look and the hand-back must be seen at the next look, before the byte
// after it arrives one character time later and replaces it.
TEST_P(Uart8250Test, ByteDueWhileHandingBackIsSeenAtTheNextLook) {
    // A real line's bytes follow each other by a character time or a little more.
    uint64_t due = fakeNow + 5000;
    uint64_t gap = kByteMicros + 40;
    script.incoming = {{0x11, due}, {0x22, due + gap}, {0x33, due + 2 * gap}};
    std::vector<uint8_t> received;
    uint64_t deadline = due + 10 * kByteMicros;
    fakeNow = due - 3; // the look comes just before the first byte
    while (received.size() < 3 && fakeNow < deadline) {
        uint8_t lsr = uartRead(&u, 5);
        EXPECT_EQ(lsr & kLsrOverrun, 0) << "after " << received.size() << " bytes";
        if (lsr & kLsrDataReady) {
            received.push_back(uartRead(&u, 0));
            fakeNow += 3; // the caller stores the byte and comes back
            continue;
        }
        fakeNow += 5; // the time of day
        uartIdle(&u);
    }
    EXPECT_EQ(received, (std::vector<uint8_t>{0x11, 0x22, 0x33}));
}

// The same for the transmitter: the holding register empties while the driver hands the
// processor back; the next byte must go at once, not one character time later.
TEST_P(Uart8250Test, HoldingRegisterEmptyingWhileHandingBackIsSeenAtTheNextLook) {
    uartWrite(&u, 0, 0x41); // into the shift register at once
    uint64_t firstEnd = fakeNow + kByteMicros;
    uartWrite(&u, 0, 0x42); // waits in THR
    fakeNow = firstEnd - 3;
    while (!(uartRead(&u, 5) & kLsrThrEmpty)) {
        fakeNow += 5;
        uartIdle(&u);
    }
    EXPECT_LT(fakeNow, firstEnd + 100);
}

// When THR emptied is the moment its byte entered the shift register, whenever the program
// looks; a change of speed under the byte ahead moves that moment with it.
TEST_P(Uart8250Test, ThrEmptySinceIsWhenItsByteEnteredTheShiftRegister) {
    EXPECT_EQ(uartThrEmptySince(&u), 0u); // nothing sent yet
    uint64_t first = fakeNow;
    uartWrite(&u, 0, 0x11); // straight into the idle shift register
    EXPECT_EQ(uartThrEmptySince(&u), first);
    uartWrite(&u, 0, 0x22); // waits in THR
    EXPECT_EQ(uartThrEmptySince(&u), 0u);
    fakeNow = first + kByteMicros + 4000; // a late look
    EXPECT_TRUE(uartRead(&u, 5) & kLsrThrEmpty);
    EXPECT_EQ(uartThrEmptySince(&u), first + kByteMicros);

    // At 110 bit/s (99974 us a byte) a byte waits in THR; half-way through the byte ahead the
    // line goes to 1200 bit/s, and the rest of it takes 9167 / 99974 of the rest.
    fakeNow += 2 * kByteMicros;
    uartWrite(&u, 3, 0x87);
    uartWrite(&u, 0, 0x17);
    uartWrite(&u, 1, 0x04);
    uartWrite(&u, 3, 0x07);
    uint64_t slow = fakeNow;
    uartWrite(&u, 0, 0x33);
    uartWrite(&u, 0, 0x44);
    fakeNow = slow + 49987;
    uartWrite(&u, 3, 0x87);
    uartWrite(&u, 0, 96);
    uartWrite(&u, 1, 0);
    uartWrite(&u, 3, 0x07);
    fakeNow += 20000;
    EXPECT_TRUE(uartRead(&u, 5) & kLsrThrEmpty);
    uint64_t rest = (slow + 99974 - (slow + 49987)) * kByteMicros / 99974;
    EXPECT_EQ(uartThrEmptySince(&u), slow + 49987 + rest);
}

// On a device that buffers input, bytes taken from it together keep their spacing on the
// line. At 9600 bit/s (1146 us a byte) a wake-up 1.5 ms late, as a loaded machine gives,
// must not fold two of them into the holding register at once: the system was late, the
// program was not.
TEST_P(Uart8250Test, LateWakeAtNineThousandSixHundredLosesNoBufferedByte) {
    u.keepInStepWhenAway = true;
    uartWrite(&u, 3, 0x87); // 9600 bit/s, 8N2
    uartWrite(&u, 0, 12);
    uartWrite(&u, 1, 0);
    uartWrite(&u, 3, 0x07);
    // An echo and a word's three bytes, taken from the device in one look.
    uint64_t due = fakeNow + 100;
    script.incoming = {{0x82, due}, {0x20, due}, {0x20, due}, {0x82, due}};
    std::vector<uint8_t> received;
    uint64_t deadline = due + 100000;
    fakeNow = due;
    while (received.size() < 4 && fakeNow < deadline) {
        uint8_t lsr = uartRead(&u, 5);
        EXPECT_EQ(lsr & kLsrOverrun, 0) << "after " << received.size() << " bytes";
        if (lsr & kLsrDataReady) {
            received.push_back(uartRead(&u, 0));
            lateWakeMicros = 1500; // from now on every wake-up comes late
            continue;
        }
        uartIdle(&u);
    }
    EXPECT_EQ(received, (std::vector<uint8_t>{0x82, 0x20, 0x20, 0x82}));
}

std::vector<uint64_t> breakOns;
bool recordBreak(void *, bool on) {
    if (on) breakOns.push_back(fakeNow);
    return true;
}
const UartLineOps kBreakOps = {lineOpen,  lineOpen,      setFormat,    setModem,
                               writeByte, readAvailable, waitReadable, recordBreak};

// A zero waiting in THR behind one made with break starts its own as the byte ahead ends. The
// program wakes kEdgeSpinMicros before that and polls up to it, so a system that wakes it
// 1.5 ms late does not move the break (each poll takes 10 us here).
TEST(Uart8250Breaks, ABreakThatStartsAsTheByteAheadEndsIsOnTimeWhenWakesComeLate) {
    ScriptedLine script;
    line = &script;
    fakeNow = 1000000;
    lateWakeMicros = 1500;
    breakOns.clear();
    Uart8250 u;
    uartInit(&u, &kBreakOps, &script, &kClock);
    shaperSetBreakFrom(&u.shaper, 1047);
    uartWrite(&u, 3, 0x87); // 110 bit/s, 8N2: the device cannot make it
    uartWrite(&u, 0, 0x17);
    uartWrite(&u, 1, 0x04);
    uartWrite(&u, 3, 0x07);
    uint64_t start = fakeNow;
    uartWrite(&u, 0, 0x00);
    uartWrite(&u, 0, 0x00); // waits in THR
    while (breakOns.size() < 2 && fakeNow < start + 200000) {
        uartRead(&u, 5);
        uint64_t before = fakeNow;
        uartIdle(&u);
        if (fakeNow == before) fakeNow += 10;
    }
    ASSERT_EQ(breakOns.size(), 2u);
    EXPECT_EQ(breakOns[0], start);
    EXPECT_NEAR(double(breakOns[1] - start), 99974.0, 20.0);
    lateWakeMicros = 0;
    line = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Backend, Uart8250Test, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? std::string("TellsTimes")
                                               : std::string("DeviceBuffer");
                         });

} // namespace
