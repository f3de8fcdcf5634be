// Whole transfers on the simulated platform while the line hands the pager's bytes over as
// real receivers do: without telling when they came, one per read or several joined in USB
// packets, up to 50 ms late with up to 10 ms jitter. And the pause before each byte over
// such a line: counted from where the byte before it ended on the line, never shorter.
#include "link_test_support.h"

#include "link/protocol.h"

#include <cstdio>

using namespace linktest;

namespace {

struct DeliveryCase {
    const char *name;
    SimDelivery delivery;
};

void PrintTo(const DeliveryCase &c, std::ostream *os) {
    *os << c.name;
}

// {tellsTimes, packetMicros, latencyMicros, jitterMicros, maxPerRead, seed}
const DeliveryCase kCases[] = {
    {"ExactTimes", {true, 0, 0, 0, 0, 1}},
    {"Wire", {false, 0, 0, 0, 0, 1}},
    {"WireOnePerRead", {false, 0, 0, 0, 1, 1}},
    {"Latency5ms", {false, 0, 5000, 0, 0, 1}},
    {"Latency20ms", {false, 0, 20000, 0, 0, 1}},
    {"Latency50ms", {false, 0, 50000, 0, 0, 1}},
    {"Latency50msJitter10ms", {false, 0, 50000, 10000, 0, 7}},
    {"Jitter10msSeed1", {false, 0, 0, 10000, 0, 1}},
    {"Jitter10msSeed2", {false, 0, 0, 10000, 0, 2}},
    {"Jitter10msSeed3", {false, 0, 0, 10000, 0, 3}},
    {"Jitter10msExactTimes", {true, 0, 0, 10000, 0, 4}},
    {"Usb1ms", {false, 1000, 0, 0, 0, 1}},
    {"Usb16ms", {false, 16000, 0, 0, 0, 1}},
    {"Usb16msOnePerRead", {false, 16000, 0, 0, 1, 1}},
    {"Usb16msJitter10ms", {false, 16000, 0, 10000, 0, 5}},
    {"Usb50msJoined", {false, 50000, 0, 0, 0, 1}},
    {"Usb16msLatency30msJitter10ms", {false, 16000, 30000, 10000, 0, 6}},
};

class LinkDelivery : public ::testing::TestWithParam<DeliveryCase> {
  protected:
    void SetUp() override {
        resetLink();
        simSetDelivery(1, GetParam().delivery);
    }
    uint8_t pagerByte(int b) {
        uint16_t w = simPager(1)->memory[b / 2];
        return b % 2 == 0 ? static_cast<uint8_t>(w >> 8) : static_cast<uint8_t>(w);
    }
};

TEST_P(LinkDelivery, ReadComesThroughWhole) {
    uint64_t start = simNowMicros();
    ASSERT_EQ(openSession(), kSessionOpen);
    ASSERT_EQ(readImage(ReadBuffer), kTransferOk);
    endSession();
    for (int b = 4; b < 128; b++)
        EXPECT_EQ(ReadBuffer[b], pagerByte(b) & WireMask[b]) << "byte " << b;
    printf("F2 over %s: %.2f s virtual\n", GetParam().name, (simNowMicros() - start) / 1e6);
}

TEST_P(LinkDelivery, WriteAndVerifyComeThroughWhole) {
    pagerImage[4] = 'W';
    uint64_t start = simNowMicros();
    ASSERT_EQ(openSession(), kSessionOpen);
    ASSERT_EQ(writeAndVerify(), kWriteVerified);
    EXPECT_EQ(pagerByte(4), 'W');
    printf("F3 over %s: %.2f s virtual\n", GetParam().name, (simNowMicros() - start) / 1e6);
}

// Two sessions in a row: the first one's end-of-session echo and the second one's wake-up
// echoes, late on a latent line, must not push the second session a byte off.
TEST_P(LinkDelivery, SecondSessionStaysInStep) {
    ASSERT_EQ(openSession(), kSessionOpen);
    ASSERT_EQ(readImage(ReadBuffer), kTransferOk);
    endSession();
    ASSERT_EQ(openSession(), kSessionOpen);
    ASSERT_EQ(readImage(ReadBuffer), kTransferOk);
    endSession();
}

INSTANTIATE_TEST_SUITE_P(Line, LinkDelivery, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DeliveryCase> &info) {
                             return std::string(info.param.name);
                         });

class LinkPause : public ::testing::Test {
  protected:
    void SetUp() override { resetLink(); }
    // Takes the wake-up's echoes away: a device hands what it buffered over one byte time
    // apart.
    void drain() {
        for (int i = 0; i < 20; i++) {
            simAdvanceMicros(20000);
            discardWaitingByte();
        }
    }
    // Sends the command byte of a word read outside a session (the pager only echoes it),
    // reads its echo, sends one more byte: the gap between the two starts on the line.
    uint64_t gapAfterEcho() {
        size_t from = logSize();
        sendByte(0x85);
        uint8_t echo = 0;
        EXPECT_EQ(receiveByte(&echo), kByteReceived);
        EXPECT_EQ(echo, 0x85);
        sendByte(0x86);
        std::vector<uint64_t> starts = sentTimes(from);
        EXPECT_EQ(starts.size(), 2u);
        return starts.size() == 2 ? starts[1] - starts[0] : 0;
    }
};

TEST_F(LinkPause, CountsFromTheEndOfTheByteWhenItsEchoComesLate) {
    const struct {
        uint32_t latency;
        double gap; // expected start-to-start gap, beyond one byte time and three counts
    } cases[] = {
        {0, 0},
        {10000, 0},     // within the pause: the latency costs nothing
        {25000, 0},     //
        {40000, 12500}, // beyond the pause: the byte goes as soon as the echo is in
    };
    for (const auto &c : cases) {
        resetLink();
        simSetDelivery(1, SimDelivery{false, 0, c.latency, 0, 0, 1});
        wakeUpPager(); // calibrates on the last wake-up byte: three counts are 27.5 ms
        drain();
        double gap = static_cast<double>(gapAfterEcho());
        EXPECT_NEAR(gap, kTestByteMicros + 3.0 * byteTimeCount + c.gap, 200.0) << c.latency;
    }
}

// After a tick wait or a receive time-out the pause counts from the call, as on an ideal
// line: the pager never sees a shorter gap.
TEST_F(LinkPause, CountsFromTheCallAfterAWaitOrATimeOut) {
    wakeUpPager();
    drain();
    size_t from = logSize();
    waitTicks(1);
    uint64_t called = simNowMicros();
    sendByte(0x85);
    uint8_t b;
    receiveByte(&b); // the echo
    b = 0x11;
    EXPECT_EQ(receiveByte(&b), kByteTimedOut); // nothing more: a time-out
    uint64_t timedOut = simNowMicros();
    sendByte(0x86);
    std::vector<uint64_t> starts = sentTimes(from);
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_GE(starts[0], called + 3 * byteTimeCount);
    EXPECT_LT(starts[0], called + 3 * byteTimeCount + 100);
    EXPECT_GE(starts[1], timedOut + 3 * byteTimeCount);
    EXPECT_LT(starts[1], timedOut + 3 * byteTimeCount + 100);
}

} // namespace
