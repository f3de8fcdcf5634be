// The polled 8250 driver on the simulated platform: line format and divisor, calibration and
// pacing, receive time-out, tick waits, the DTR pulse train and the wake-up.
#include "link_test_support.h"

#include "platform/port.h"

using namespace linktest;

namespace {

class LinkDriver : public ::testing::Test {
  protected:
    void SetUp() override { resetLink(); }
};

struct FormatCase {
    int16_t parity, stopBits, dataBits;
    uint8_t lcr;
};

TEST_F(LinkDriver, LineFormatByteFromSettings) {
    const FormatCase cases[] = {
        {0, 2, 8, 0x07},                   // the defaults
        {1, 2, 8, 0x0F},                   // odd
        {2, 2, 8, 0x1F},                   // code 2 is written as 3: even
        {3, 2, 8, 0x1F},  {0, 1, 8, 0x03}, // one stop bit clears bit 2
        {0, 1, 5, 0x00},  {0, 1, 6, 0x01},
        {0, 1, 7, 0x02},  {4, 1, 8, 0x23}, // codes 4..7 go in unchanged
        {7, 2, 8, 0x3F},  {8, 2, 8, 0x07}, // only the low three bits of the code
        {0, 0, 8, 0x07},                   // (0 - 1) AND 1: the stop-bit bit set
        {0, 3, 8, 0x03},                   // (3 - 1) AND 1: one stop bit
        {0, 7, 8, 0x03},                   // (7 - 1) AND 1: one stop bit
        {0, -1, 8, 0x03},                  // (-1 - 1) AND 1: one stop bit
        {0, 4, 8, 0x07},                   // (4 - 1) AND 1: two stop bits
        {-1, 2, 8, 0x3F},                  // low three bits of -1
    };
    for (const FormatCase &c : cases) {
        serialSettings.parity = c.parity;
        serialSettings.stopBits = c.stopBits;
        serialSettings.dataBits = c.dataBits;
        EXPECT_EQ(lineFormatByte(), c.lcr)
            << "parity " << c.parity << " stop " << c.stopBits << " data " << c.dataBits;
    }
}

TEST_F(LinkDriver, DivisorFromBaud) {
    const struct {
        int16_t baud;
        uint16_t divisor;
    } cases[] = {
        {1200, 96},
        {2400, 48},
        {110, 0x0417},
        {9600, 12},
        {19200, 6},
        {32767, 3},
        {2, 57600},
        // No 16-bit divisor below 2 bit/s: the default speed is used instead.
        {1, 96},
        {0, 96},
        {-1200, 96},
    };
    for (const auto &c : cases) {
        serialSettings.baud = c.baud;
        EXPECT_EQ(baudDivisor(), c.divisor) << "baud " << c.baud;
    }
}

TEST_F(LinkDriver, SetupProgramsTheUartOfTheCurrentPort) {
    serialSettings = {2, 2, 1, 7, 2400};
    uartSetup();
    EXPECT_EQ(portIn(0x2FB), 0x1A);
    portOut(0x2FB, 0x9A);
    EXPECT_EQ(portIn(0x2F8), 48);
    EXPECT_EQ(portIn(0x2F9), 0);
    portOut(0x2FB, 0x1A);
    EXPECT_EQ(portIn(0x2F9), 0x00);    // IER
    EXPECT_EQ(simModemLines(2), 0x01); // DTR on, RTS off
    EXPECT_EQ(sentBytes(0, 2), std::vector<uint8_t>{0x00});
    EXPECT_TRUE(sentBytes(0, 1).empty()); // COM1 untouched
}

TEST_F(LinkDriver, SetupSendsOneZeroWhoseEchoComesAfterItReturns) {
    uartSetup();
    EXPECT_EQ(sentBytes(), std::vector<uint8_t>{0x00});
    EXPECT_EQ(portIn(0x3FD) & 0x01, 0); // the echo is still on the line
    // An idle transmitter takes the byte over at once: nearly nothing to count.
    EXPECT_LE(byteTimeCount, 2 * kSimPollMicros);
    simAdvanceMicros(10000); // one byte at 1200 bit/s, 8N2, takes 9167 us
    EXPECT_EQ(portIn(0x3FD) & 0x01, 0x01);
    EXPECT_EQ(portIn(0x3F8), 0x00);
}

TEST_F(LinkDriver, WakeUpSendsSixZerosAt110AndCalibratesOnTheLastOne) {
    wakeUpPager();
    std::vector<uint64_t> starts = sentTimes();
    ASSERT_EQ(starts.size(), 7u); // six wake-up zeros and the calibration zero
    EXPECT_EQ(sentBytes(), std::vector<uint8_t>(7, 0x00));
    // 110 bit/s, 11 bits: 99974 us per byte, back to back.
    for (int i = 1; i < 5; i++) EXPECT_NEAR(starts[i] - starts[i - 1], 99974.0, 30.0) << i;
    // The speed changes while the fifth byte is still shifted out; the sixth then goes at
    // 1200 bit/s and the calibration measures it: one byte time at 1200 bit/s.
    EXPECT_NEAR(starts[6] - starts[5], kTestByteMicros, 30.0);
    EXPECT_NEAR(byteTimeCount, kTestByteMicros, 30.0);
    EXPECT_EQ(portIn(0x3FB), 0x07);
}

// Once, at the first port access at or after `at`, the program is late by `late`: it was
// given no processor just as the transmitter's holding register emptied.
struct LateWakeUp {
    uint64_t at, late;
    bool done;
};

void lateOnce(void *context) {
    LateWakeUp *w = static_cast<LateWakeUp *>(context);
    if (w->done || simNowMicros() < w->at) return;
    w->done = true;
    simAdvanceMicros(w->late);
}

// The count is the time the calibration byte waits in THR behind the byte being shifted out,
// as a program that polls without pause would count it. A program that notices THR empty
// late must not count short: every pause of the session would be short.
TEST_F(LinkDriver, CalibrationNoticingThrEmptyLateStillCountsOneByteTime) {
    const struct {
        uint64_t late;
        double count, tolerance; // at least count - tolerance, at most count + tolerance
    } cases[] = {
        {0, kTestByteMicros, 30.0},
        {1600, kTestByteMicros, 30.0}, // 7.6 ms instead of 9.17 ms, as seen on a loaded machine
        {5000, kTestByteMicros, 30.0},
        {9000, kTestByteMicros, 30.0},
    };
    for (const auto &c : cases) {
        resetLink();
        programLine(kTestDivisor);
        sendByte(0x11); // into the shift register at once
        sendByte(0x22); // waits in THR until the first is out
        std::vector<uint64_t> starts = sentTimes();
        ASSERT_EQ(starts.size(), 1u);
        LateWakeUp wake = {starts[0] + kTestByteMicros, c.late, false};
        simSetPortObserver(lateOnce, &wake);
        calibrateByteTime();
        simSetPortObserver(nullptr, nullptr);
        EXPECT_TRUE(wake.done);
        EXPECT_NEAR(byteTimeCount, c.count, c.tolerance) << "late " << c.late;
    }
}

// Noticing later than the whole byte ahead takes: the byte went out behind an idle
// transmitter, and the count is never shorter than the byte ahead's time.
TEST_F(LinkDriver, CalibrationLateByMoreThanTheByteAheadNeverCountsShort) {
    programLine(kTestDivisor);
    sendByte(0x11);
    sendByte(0x22);
    LateWakeUp wake = {sentTimes()[0] + kTestByteMicros, 20000, false};
    simSetPortObserver(lateOnce, &wake);
    calibrateByteTime();
    simSetPortObserver(nullptr, nullptr);
    EXPECT_GE(byteTimeCount, kTestByteMicros);
    EXPECT_LE(byteTimeCount, kTestByteMicros + 20000u + 100u);
}

TEST_F(LinkDriver, PauseBeforeEachByteIsThreeCalibrationCounts) {
    // Before any calibration there is no pause: each byte follows the one before at once.
    programLine(kTestDivisor);
    sendByte(0x11);
    sendByte(0x22);
    sendByte(0x33); // waits in THR until the second byte is out
    simAdvanceMicros(20000);
    portIn(0x3FD);
    std::vector<uint64_t> starts = sentTimes();
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_NEAR(starts[2] - starts[1], kTestByteMicros, 30.0);

    wakeUpPager();
    size_t from = logSize();
    sendByte(0x44);
    sendByte(0x55);
    starts = sentTimes(from);
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_NEAR(starts[1] - starts[0], 3.0 * byteTimeCount, 50.0);
}

TEST_F(LinkDriver, WaitingByteIsReturnedAtOnce) {
    uartSetup();
    sendByte(0x35); // the pager echoes and answers
    simAdvanceMicros(50000);
    uint64_t before = simNowMicros();
    uint8_t b = 0;
    EXPECT_EQ(receiveByte(&b), kByteReceived);
    EXPECT_EQ(b, 0x35);
    EXPECT_LT(simNowMicros() - before, 100u);
}

TEST_F(LinkDriver, UnreadByteIsReplacedByTheNext) {
    uartSetup();
    simAdvanceMicros(20000);
    sendByte(0x80 + 5); // no session: the pager only echoes
    sendByte(0x35);     // echo and answer
    simAdvanceMicros(50000);
    uint8_t b = 0;
    EXPECT_EQ(portIn(0x3FD) & 0x03, 0x03); // byte waiting, overrun
    EXPECT_EQ(receiveByte(&b), kByteReceived);
    EXPECT_EQ(b, 0x35);
    b = 0xAA;
    EXPECT_EQ(receiveByte(&b), kByteTimedOut);
    EXPECT_EQ(b, 0xAA);
}

TEST_F(LinkDriver, ReceiveTimesOutOnTheFourthClockChange) {
    simPager(1)->faults.silent = true;
    uartSetup();
    alignToTick();
    simAdvanceMicros(1000);
    uint64_t start = simNowMicros();
    uint64_t fourthChange = start + clockMicrosToNextTick() + 3 * kTickMicros;
    uint8_t b = 0x5A;
    EXPECT_EQ(receiveByte(&b), kByteTimedOut);
    EXPECT_EQ(b, 0x5A); // place left as it was
    EXPECT_GE(simNowMicros(), fourthChange);
    EXPECT_LT(simNowMicros(), fourthChange + 100);
}

TEST_F(LinkDriver, LateByteIsNotLost) {
    uartSetup();
    simAdvanceMicros(20000);
    discardWaitingByte();
    simPager(1)->faults.lateMicros = 300000;
    sendByte(0x35);
    uint8_t b = 0;
    EXPECT_EQ(receiveByte(&b), kByteReceived); // the echo
    b = 0xFF;
    EXPECT_EQ(receiveByte(&b), kByteTimedOut); // the answer comes after the time-out
    EXPECT_EQ(b, 0xFF);
    EXPECT_EQ(receiveByte(&b), kByteReceived); // and is still there for the next receive
    EXPECT_EQ(b, 0x35);

    sendByte(0x35);
    EXPECT_EQ(receiveByte(&b), kByteReceived);
    EXPECT_EQ(receiveByte(&b), kByteTimedOut);
    simAdvanceMicros(200000);
    discardWaitingByte(); // takes the late answer away
    EXPECT_EQ(portIn(0x3FD) & 0x01, 0);
}

TEST_F(LinkDriver, WaitTicks) {
    uint64_t before = simNowMicros();
    waitTicks(0);
    waitTicks(-3);
    EXPECT_LT(simNowMicros() - before, 100u);

    alignToTick();
    simAdvanceMicros(1000);
    uint64_t start = simNowMicros();
    uint64_t third = start + clockMicrosToNextTick() + 2 * kTickMicros;
    waitTicks(3);
    EXPECT_GE(simNowMicros(), third);
    EXPECT_LT(simNowMicros(), third + 100);
}

TEST_F(LinkDriver, PulseTrainLastsHalfASecondAlsoAcrossAMinute) {
    for (int hundredths : {0, 70, 95}) {
        resetLink();
        simSetDateTime(2026, 12, 23, 10, 0, 59);
        simAdvanceMicros(static_cast<uint64_t>(hundredths) * 10000);
        uint64_t start = simNowMicros();
        pulseDtr();
        uint64_t took = simNowMicros() - start;
        EXPECT_GE(took, 500000 - kTickMicros) << hundredths;
        EXPECT_LE(took, 500000 + kTickMicros) << hundredths;

        const SimModemChange *changes;
        int n = simModemLog(1, &changes);
        int offs = 0;
        for (int i = 0; i < n; i++) {
            EXPECT_EQ(changes[i].lines & 0x02, 0); // RTS off throughout
            if ((changes[i].lines & 0x01) == 0) offs++;
        }
        EXPECT_GE(offs, 2) << hundredths; // DTR dropped in several tenths
        EXPECT_LE(offs, 5) << hundredths;
    }
}

TEST_F(LinkDriver, PortChangeAppliesFromTheNextAccess) {
    uartSetup();
    serialSettings.port = 2;
    sendByte(0x35);
    EXPECT_EQ(sentBytes(0, 2), std::vector<uint8_t>{0x35});
    EXPECT_EQ(sentBytes(0, 1), std::vector<uint8_t>{0x00});
}

} // namespace
