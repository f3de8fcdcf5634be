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

const DeliveryCase kCases[] = {
    {.name = "ExactTimes",
     .delivery = {.tellsTimes = true,
                  .packetMicros = 0,
                  .latencyMicros = 0,
                  .jitterMicros = 0,
                  .maxPerRead = 0,
                  .seed = 1}},
    {.name = "Wire",
     .delivery = {.tellsTimes = false,
                  .packetMicros = 0,
                  .latencyMicros = 0,
                  .jitterMicros = 0,
                  .maxPerRead = 0,
                  .seed = 1}},
    {.name = "WireOnePerRead",
     .delivery = {.tellsTimes = false,
                  .packetMicros = 0,
                  .latencyMicros = 0,
                  .jitterMicros = 0,
                  .maxPerRead = 1,
                  .seed = 1}},
    {.name = "Latency5ms",
     .delivery = {.tellsTimes = false,
                  .packetMicros = 0,
                  .latencyMicros = 5000,
                  .jitterMicros = 0,
                  .maxPerRead = 0,
                  .seed = 1}},
    {.name = "Latency20ms",
     .delivery = {.tellsTimes = false,
                  .packetMicros = 0,
                  .latencyMicros = 20000,
                  .jitterMicros = 0,
                  .maxPerRead = 0,
                  .seed = 1}},
    {.name = "Latency50ms",
     .delivery = {.tellsTimes = false,
                  .packetMicros = 0,
                  .latencyMicros = 50000,
                  .jitterMicros = 0,
                  .maxPerRead = 0,
                  .seed = 1}},
    {.name = "Latency50msJitter10ms",
     .delivery = {.tellsTimes = false,
                  .packetMicros = 0,
                  .latencyMicros = 50000,
                  .jitterMicros = 10000,
                  .maxPerRead = 0,
                  .seed = 7}},
    {.name = "Jitter10msSeed1",
     .delivery = {.tellsTimes = false,
                  .packetMicros = 0,
                  .latencyMicros = 0,
                  .jitterMicros = 10000,
                  .maxPerRead = 0,
                  .seed = 1}},
    {.name = "Jitter10msSeed2",
     .delivery = {.tellsTimes = false,
                  .packetMicros = 0,
                  .latencyMicros = 0,
                  .jitterMicros = 10000,
                  .maxPerRead = 0,
                  .seed = 2}},
    {.name = "Jitter10msSeed3",
     .delivery = {.tellsTimes = false,
                  .packetMicros = 0,
                  .latencyMicros = 0,
                  .jitterMicros = 10000,
                  .maxPerRead = 0,
                  .seed = 3}},
    {.name = "Jitter10msExactTimes",
     .delivery = {.tellsTimes = true,
                  .packetMicros = 0,
                  .latencyMicros = 0,
                  .jitterMicros = 10000,
                  .maxPerRead = 0,
                  .seed = 4}},
    {.name = "Usb1ms",
     .delivery = {.tellsTimes = false,
                  .packetMicros = 1000,
                  .latencyMicros = 0,
                  .jitterMicros = 0,
                  .maxPerRead = 0,
                  .seed = 1}},
    {.name = "Usb16ms",
     .delivery = {.tellsTimes = false,
                  .packetMicros = 16000,
                  .latencyMicros = 0,
                  .jitterMicros = 0,
                  .maxPerRead = 0,
                  .seed = 1}},
    {.name = "Usb16msOnePerRead",
     .delivery = {.tellsTimes = false,
                  .packetMicros = 16000,
                  .latencyMicros = 0,
                  .jitterMicros = 0,
                  .maxPerRead = 1,
                  .seed = 1}},
    {.name = "Usb16msJitter10ms",
     .delivery = {.tellsTimes = false,
                  .packetMicros = 16000,
                  .latencyMicros = 0,
                  .jitterMicros = 10000,
                  .maxPerRead = 0,
                  .seed = 5}},
    {.name = "Usb50msJoined",
     .delivery = {.tellsTimes = false,
                  .packetMicros = 50000,
                  .latencyMicros = 0,
                  .jitterMicros = 0,
                  .maxPerRead = 0,
                  .seed = 1}},
    {.name = "Usb16msLatency30msJitter10ms",
     .delivery = {.tellsTimes = false,
                  .packetMicros = 16000,
                  .latencyMicros = 30000,
                  .jitterMicros = 10000,
                  .maxPerRead = 0,
                  .seed = 6}},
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
