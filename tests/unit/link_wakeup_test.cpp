// The wake-up as the device behind the port is driven: six zeros at 110 bit/s where the device
// makes that speed, the same low and high times made with break where it does not. Expected
// times are the PC 8250's, worked out from its divisor 1047 (110.03 bit/s): a bit takes
// 1047 / 115200 s = 9088.5 us, a character of 8N2 eleven bits, 99974 us, of which the start bit
// and the eight zero data bits hold the line low for 81797 us. At 1200 bit/s a bit takes
// 833.3 us and a character of 8N2 9167 us.
#include "link_test_support.h"

#include "link/protocol.h"
#include "platform/port.h"
#include "platform/port_info.h"
#include "platform/port_trace.h"

#include <algorithm>
#include <string>

using namespace linktest;

namespace {

constexpr uint16_t kDivisor110 = 1047;

std::vector<SimDeviceEvent> deviceLog(size_t from = 0, int port = 1) {
    const SimDeviceEvent *events;
    int n = simDeviceLog(port, &events);
    return std::vector<SimDeviceEvent>(events + from, events + n);
}

// The events as letters: F format, B byte, [ break on, ] break off.
std::string kinds(const std::vector<SimDeviceEvent> &events) {
    std::string s;
    for (const SimDeviceEvent &e : events) s += "FB[]"[e.kind];
    return s;
}

std::vector<SimDeviceEvent> only(const std::vector<SimDeviceEvent> &events,
                                 SimDeviceEventKind kind) {
    std::vector<SimDeviceEvent> out;
    for (const SimDeviceEvent &e : events)
        if (e.kind == kind) out.push_back(e);
    return out;
}

class LinkWakeUp : public ::testing::Test {
  protected:
    void SetUp() override { resetLink(); }
    // The line as the editor leaves it: programmed and calibrated, then quiet.
    size_t programmedAndQuiet() {
        uartSetup();
        simAdvanceMicros(200000);
        portIn(0x3FD);
        return deviceLog().size();
    }
};

// The polls of the simulated program take 10 us each: a moment the port acts on its own is
// seen at most a few polls late.
constexpr double kPollSlack = 30.0;

TEST_F(LinkWakeUp, TimedBreakMakesThePcUartsWaveformAt8N2) {
    simSetLineBreakFrom(1, kDivisor110);
    size_t from = programmedAndQuiet();
    size_t lineFrom = logSize();
    wakeUpPager();
    std::vector<SimDeviceEvent> e = deviceLog(from);
    // Five breaks, the sixth zero as a byte at 1200 bit/s, then the calibration's zero; the
    // device is never asked for 110 bit/s, and keeps its 1200 bit/s through the change.
    ASSERT_EQ(kinds(e), "[][][][][]BB");
    uint64_t t0 = e[0].micros;
    for (const SimDeviceEvent &x : e)
        printf("  %9.0f us %s\n", double(x.micros - t0),
               x.kind == SimDeviceByte      ? "byte 00"
               : x.kind == SimDeviceBreakOn ? "break on"
                                            : "break off");
    for (int k = 0; k < 4; k++) {
        EXPECT_NEAR(double(e[2 * k].micros - t0), k * 99974.0, kPollSlack) << "on " << k;
        EXPECT_NEAR(double(e[2 * k + 1].micros - e[2 * k].micros), 81797.0, kPollSlack)
            << "low " << k;
        // High for the two stop bits, 2 x 9088.5 us, until the next start bit.
        EXPECT_NEAR(double(e[2 * k + 2].micros - e[2 * k + 1].micros), 18177.0, kPollSlack)
            << "high " << k;
    }
    // The fifth starts as the sixth goes into THR, and the speed changes at once: the rest of
    // its low time, 9 bits, takes 9 x 833.3 us at 1200 bit/s, its stop bits 1667 us more.
    uint64_t fifth = e[8].micros;
    EXPECT_NEAR(double(fifth - t0), 4 * 99974.0, kPollSlack);
    EXPECT_NEAR(double(e[9].micros - fifth), 7500.0, kPollSlack);
    EXPECT_NEAR(double(e[10].micros - fifth), kTestByteMicros, kPollSlack);
    EXPECT_EQ(e[10].byte, 0x00);
    EXPECT_NEAR(double(e[11].micros - e[10].micros), kTestByteMicros, kPollSlack);
    // The calibration after it is what it is with bytes.
    EXPECT_NEAR(byteTimeCount, kTestByteMicros, 30.0);
    // Every break comes back as one zero.
    simAdvanceMicros(30000);
    portIn(0x3FD);
    EXPECT_EQ(receivedBytes(lineFrom), std::vector<uint8_t>(7, 0x00));
}

// A device that makes 110 bit/s gets the speed and six bytes, and no break.
TEST_F(LinkWakeUp, DeviceThatMakes110GetsBytes) {
    size_t from = programmedAndQuiet();
    wakeUpPager();
    std::vector<SimDeviceEvent> e = deviceLog(from);
    // The sixth zero enters the shift register after the change, behind the cut fifth.
    ASSERT_EQ(kinds(e), "FBBBBBFBB");
    EXPECT_EQ(e[0].divisor, kDivisor110);
    EXPECT_EQ(e[0].lcr, 0x07);
    for (int k = 2; k < 6; k++)
        EXPECT_NEAR(double(e[k].micros - e[k - 1].micros), 99974.0, kPollSlack) << k;
    EXPECT_EQ(e[6].divisor, kTestDivisor);
    EXPECT_NEAR(double(e[7].micros - e[5].micros), kTestByteMicros, kPollSlack);
}

// The low time is the start bit, the data bits and a parity bit of 0; odd and mark parity give
// a 1 there. The next break starts one character later.
TEST_F(LinkWakeUp, LowTimeFollowsTheFormat) {
    const struct {
        const char *name;
        int16_t parity, stopBits, dataBits;
        double byteMicros, lowMicros; // characters of 10, 11, 12 bits; lows of 6 to 10 bits
    } cases[] = {
        {"7E1", 2, 1, 7, 90885.0, 81797.0},       {"7O1", 1, 1, 7, 90885.0, 72708.0},
        {"8N1", 0, 1, 8, 90885.0, 81797.0},       {"8E2", 3, 2, 8, 109063.0, 90885.0},
        {"5N1", 0, 1, 5, 63620.0, 54531.0},       {"8 mark 1", 5, 1, 8, 99974.0, 81797.0},
        {"8 space 1", 7, 1, 8, 99974.0, 90885.0},
    };
    for (const auto &c : cases) {
        resetLink();
        serialSettings.parity = c.parity;
        serialSettings.stopBits = c.stopBits;
        serialSettings.dataBits = c.dataBits;
        simSetLineBreakFrom(1, kDivisor110);
        size_t from = programmedAndQuiet();
        wakeUpPager();
        std::vector<SimDeviceEvent> e = deviceLog(from);
        ASSERT_EQ(kinds(e), "[][][][][]BB") << c.name;
        for (int k = 0; k < 4; k++) {
            EXPECT_NEAR(double(e[2 * k + 1].micros - e[2 * k].micros), c.lowMicros, kPollSlack)
                << c.name << " low " << k;
            if (k == 0) continue;
            EXPECT_NEAR(double(e[2 * k].micros - e[2 * k - 2].micros), c.byteMicros, kPollSlack)
                << c.name << " on " << k;
        }
    }
}

// Where the pause before each byte outlasts a character at 110 bit/s (a slow transfer speed
// calibrates a long count), breaks still start and end on time: within the pause at 300 bit/s,
// and for a zero waiting in THR as the byte ahead ends at 600 bit/s.
TEST_F(LinkWakeUp, BreaksKeepTheirTimesThroughTheLongPauses) {
    for (int16_t baud : {300, 600}) {
        resetLink();
        serialSettings.baud = baud;
        simSetLineBreakFrom(1, kDivisor110);
        wakeUpPager(); // calibrates at the transfer speed behind the cut wake-up byte
        double byteAtBaud = 11e6 / baud;
        EXPECT_NEAR(byteTimeCount, byteAtBaud, 30.0) << baud;
        simAdvanceMicros(500000);
        portIn(0x3FD);
        size_t from = deviceLog().size();
        wakeUpPager();
        std::vector<SimDeviceEvent> breaks = deviceLog(from);
        ASSERT_EQ(kinds(breaks).substr(0, 10), "[][][][][]") << baud;
        double gap = baud == 300 ? 3 * byteAtBaud : 99974.0; // pause, or back to back
        for (int k = 0; k < 4; k++) {
            EXPECT_NEAR(double(breaks[2 * k + 1].micros - breaks[2 * k].micros), 81797.0,
                        kPollSlack)
                << baud << " low " << k;
            if (k > 0) {
                EXPECT_NEAR(double(breaks[2 * k].micros - breaks[2 * k - 2].micros), gap,
                            kPollSlack + 30.0)
                    << baud << " on " << k;
            }
        }
    }
}

// The first opening of a run that has not programmed the line before (kq57-prog): the device
// gets its speed at the change, under the fifth break, which is given again at once.
TEST_F(LinkWakeUp, FirstProgrammingUnderABreakKeepsTheBreak) {
    simSetLineBreakFrom(1, kDivisor110);
    wakeUpPager();
    std::vector<SimDeviceEvent> e = deviceLog();
    ASSERT_EQ(kinds(e), "[][][][][F[]BB");
    EXPECT_EQ(e[9].divisor, kTestDivisor);
    EXPECT_EQ(e[10].micros, e[9].micros);
    EXPECT_TRUE(only(e, SimDeviceFormat).size() == 1);
}

// The whole opening works behind a break wake-up: the pager wakes, answers the handshake and
// takes the password.
TEST_F(LinkWakeUp, SessionOpensAfterATimedBreakWakeUp) {
    simSetLineBreakFrom(1, kDivisor110);
    programmedAndQuiet();
    EXPECT_EQ(openSession(), kSessionOpen);
}

std::vector<std::string> notes; // the wake-up's own, not each break's

void recordNote(int, const char *text, uint64_t) {
    if (std::string(text).rfind("wake-up", 0) == 0) notes.push_back(text);
}

// The lows of breaks as the device made them, in ms to a tenth.
std::vector<double> lowsOf(const std::vector<SimDeviceEvent> &e) {
    std::vector<double> lows;
    for (size_t k = 0; k + 1 < e.size(); k++)
        if (e[k].kind == SimDeviceBreakOn && e[k + 1].kind == SimDeviceBreakOff)
            lows.push_back(double(e[k + 1].micros - e[k].micros));
    return lows;
}

// A wake-up whose lows may have left their tolerance by the line's own times is made again,
// once, before the calibration, and the trace says why: the first break takes effect 9 ms
// late (the driver returns then), the end of the second comes 140 ms late. The first wake-up's
// zeros still on their way run whole (after the late end, one fewer: the breaks wait for the
// stop bits, and a zero whose break was still waiting gives way to the next), the six new ones
// after them, the last cut by the change to the transfer speed; the new wake-up's lows hold,
// and the session opens.
TEST_F(LinkWakeUp, AWakeUpWhoseLowMayHaveLeftItsToleranceIsMadeAgainOnce) {
    const struct {
        const char *name;
        bool on;
        int breakNumber; // counted from 1 as the device makes them
        uint32_t driverMicros;
        const char *note;
        int breaks;
    } cases[] = {
        {"a break taken 9 ms late", true, 1, 9000,
         "wake-up made again: low 1 was between 76.9 and 85.9 ms, not sure within 5 % of 81.8 ms",
         11},
        {"an end of break 140 ms late", false, 2, 140000,
         "wake-up made again: low 2 was between 81.8 and 221.8 ms, not sure within 5 % of 81.8 ms",
         9},
    };
    for (const auto &c : cases) {
        resetLink();
        notes.clear();
        portSetTraceNoteHook(recordNote);
        simSetLineBreakFrom(1, kDivisor110);
        size_t from = programmedAndQuiet();
        // The driver's delay is set once the breaks before that one are made.
        static size_t delayAfter;
        static bool delayOn;
        static uint32_t delayMicros;
        delayAfter = from + 2 * size_t(c.breakNumber - 1);
        delayOn = c.on;
        delayMicros = c.driverMicros;
        simSetPortObserver(
            [](void *) {
                if (deviceLog().size() != delayAfter) return;
                simDelayNextBreak(1, delayOn, delayMicros);
                delayAfter = 0;
            },
            nullptr);
        EXPECT_EQ(openSession(), kSessionOpen) << c.name;
        simSetPortObserver(nullptr, nullptr);
        std::vector<SimDeviceEvent> e = deviceLog(from);
        std::string k = kinds(e);
        // A late break delays the ones after it: the last may start after the change of speed.
        EXPECT_EQ(std::count(k.begin(), k.end(), '['), c.breaks) << c.name << ": " << k;
        EXPECT_EQ(k.substr(k.size() - 2), "BB") << c.name << ": " << k;
        std::vector<double> lows = lowsOf(e);
        ASSERT_GE(lows.size(), 5u) << c.name;
        for (size_t i = lows.size() - 5; i + 1 < lows.size(); i++)
            EXPECT_NEAR(lows[i], 81797.0, kPollSlack) << c.name << " low " << i;
        EXPECT_EQ(notes, std::vector<std::string>{c.note}) << c.name;
        portSetTraceNoteHook(nullptr);
    }
}

// Each low only as late as the tolerance allows: nothing is made again.
TEST_F(LinkWakeUp, AWakeUpWhoseLowsHeldIsMadeOnce) {
    notes.clear();
    portSetTraceNoteHook(recordNote);
    simSetLineBreakFrom(1, kDivisor110);
    size_t from = programmedAndQuiet();
    simDelayNextBreak(1, true, 5500);
    wakeUpPager();
    std::string k = kinds(deviceLog(from));
    EXPECT_EQ(std::count(k.begin(), k.end(), '['), 5) << k;
    EXPECT_EQ(notes, std::vector<std::string>{});
    portSetTraceNoteHook(nullptr);
}

// A device that refuses the break but reads 110 bit/s back gets the wake-up as bytes at that
// speed from the refusal on, as a device that makes it does, and the session opens; the port
// now tells that wake-up.
TEST_F(LinkWakeUp, ARefusedBreakFallsBackToBytesAt110) {
    simSetLineBreakFrom(1, kDivisor110);
    simSetLineRefusesBreak(1, true);
    size_t from = programmedAndQuiet();
    EXPECT_EQ(openSession(), kSessionOpen);
    std::vector<SimDeviceEvent> e = deviceLog(from);
    ASSERT_EQ(kinds(e).substr(0, 9), "FBBBBBFBB");
    EXPECT_EQ(e[0].divisor, kDivisor110);
    for (int k = 2; k < 6; k++)
        EXPECT_NEAR(double(e[k].micros - e[k - 1].micros), 99974.0, kPollSlack) << k;
    EXPECT_EQ(portWakeup(1)->method, WakeupBytes);
    EXPECT_STREQ(portWakeup(1)->reason, "bytes at 110 bit/s: the simulated device refused the "
                                        "break and reads back 110 bit/s");
}

// One that refuses the break and does not make the speed sends nothing: the opening fails at
// once, without a handshake, with its reason.
TEST_F(LinkWakeUp, ARefusedBreakWithoutTheSpeedFailsTheOpeningWithItsReason) {
    simSetLineBreakFrom(1, kDivisor110);
    simSetLineRefusesBreak(1, false);
    size_t from = programmedAndQuiet();
    size_t lineFrom = logSize();
    EXPECT_EQ(openSession(), kSessionNoLink);
    EXPECT_EQ(linkFault.kind, LinkFaultCannotWake);
    char reason[128];
    describeLinkFault(reason, sizeof reason);
    EXPECT_STREQ(
        reason,
        "the adapter cannot send a break or 110 bit/s: the pager cannot be woken through it");
    // The sixth zero and the calibration's at the transfer speed, after the change.
    EXPECT_EQ(kinds(deviceLog(from)), "FBB");
    std::vector<uint8_t> sent = sentBytes(lineFrom);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), kHandshakeByte), 0);
    EXPECT_EQ(portWakeup(1)->method, WakeupNone);
    EXPECT_STREQ(portWakeup(1)->reason,
                 "none: the adapter cannot send a break or 110 bit/s: the pager cannot be woken "
                 "through it (the simulated device refused the break)");
}

} // namespace
