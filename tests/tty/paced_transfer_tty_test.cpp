// Whole transfers through the real serial backend against a pager peer that paces its bytes
// as a real line does (paced_pager.h): one at a time at the line's speed, or in USB packets,
// late, with jitter. The read (F2) and the write with verify (F3) must come through whole.
#include "image/image.h"
#include "link/protocol.h"
#include "link/transfer.h"
#include "paced_pager.h"
#include "tty_test_support.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using ttytest::LineShape;
using ttytest::PacedPager;

class PacedTransfer : public ::testing::TestWithParam<LineShape>, protected ttytest::TtyFixture {
  protected:
    void SetUp() override {
        setUpTty();
        resetImageToDefault();
        std::memset(ReadBuffer, 0, sizeof ReadBuffer);
        peer = new PacedPager(pty.master, pty.slave, GetParam());
        peer->start();
    }
    void TearDown() override {
        peer->stop();
        delete peer;
        tearDownTty();
    }
    // The pager's word n as the image holds it.
    uint8_t pagerByte(int b) const {
        uint16_t w = peer->model.memory[b / 2];
        return b % 2 == 0 ? static_cast<uint8_t>(w >> 8) : static_cast<uint8_t>(w);
    }
    // How long a transfer took, for the log (the benchmark judges the speed).
    void report(const char *what, std::chrono::steady_clock::time_point start) {
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        printf("%s over %s: %.2f s, %d bytes to the pager\n", what, GetParam().name, seconds,
               peer->model.bytesReceived);
        RecordProperty("seconds", std::to_string(seconds));
    }
    PacedPager *peer = nullptr;
};

TEST_P(PacedTransfer, ReadComesThroughWhole) {
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(openSession(), kSessionOpen);
    ASSERT_EQ(readImage(ReadBuffer), kTransferOk);
    endSession();
    report("F2", start);
    for (int b = 4; b < 128; b++)
        EXPECT_EQ(ReadBuffer[b], pagerByte(b) & WireMask[b]) << "byte " << b;
}

TEST_P(PacedTransfer, WriteAndVerifyComeThroughWhole) {
    pagerImage[4] = 'W'; // the title, so that the write changes the pager
    pagerImage[5] = 'X';
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(openSession(), kSessionOpen);
    ASSERT_EQ(writeAndVerify(), kWriteVerified);
    report("F3", start);
    EXPECT_EQ(pagerByte(4), 'W');
    EXPECT_EQ(pagerByte(5), 'X');
}

// A model as kq57-sim's --line takes it.
SimLineOptions lineModel(const char *model, uint32_t jitterMicros) {
    SimLineOptions o;
    if (!simLineParseModel(model, &o)) abort();
    o.jitterMicros = jitterMicros;
    o.seed = 4711;
    return o;
}

const LineShape kShapes[] = {
    {"Wire", lineModel("wire", 0), 0},
    {"WireJitter10ms", lineModel("wire", 10000), 0},
    {"Usb1ms", lineModel("usb:1", 0), 0},
    {"Usb16ms", lineModel("usb:16", 0), 0},
    {"Usb16msJitter10ms", lineModel("usb:16", 10000), 0},
    {"Usb50msJitter10ms", lineModel("usb:50", 10000), 0},
    {"Fifo", lineModel("fifo", 0), 0},
    {"FifoJitter10ms", lineModel("fifo", 10000), 0},
    // The wake-up's echoes held back until well after the line runs at 1200 bit/s, and every
    // byte behind them with them.
    {"WakeUpEchoes400msLate", lineModel("wire", 0), 400000},
    {"WakeUpEchoes400msLateUsb16ms", lineModel("usb:16", 0), 400000},
};

INSTANTIATE_TEST_SUITE_P(Line, PacedTransfer, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<LineShape> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
