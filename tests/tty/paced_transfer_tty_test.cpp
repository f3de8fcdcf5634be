// Whole transfers through the real serial backend against a pager peer that paces its bytes
// as a real line does (paced_pager.h): one at a time at the line's speed, or in USB packets,
// late, with jitter. The read (F2) and the write with verify (F3) must come through whole.
#include "image/image.h"
#include "link/protocol.h"
#include "link/transfer.h"
#include "paced_pager.h"
#include "tty_test_support.h"

#include <cstring>

namespace {

using ttytest::LineShape;
using ttytest::PacedPager;

class PacedTransfer : public ::testing::TestWithParam<LineShape>, protected ttytest::TtyFixture {
  protected:
    void SetUp() override {
        setUpTty();
        resetImageToDefault();
        std::memset(ReadBuffer, 0, sizeof ReadBuffer);
        peer = new PacedPager(pty.master, pty.slave, GetParam(), 4711);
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
    PacedPager *peer = nullptr;
};

TEST_P(PacedTransfer, ReadComesThroughWhole) {
    ASSERT_EQ(openSession(), 1);
    ASSERT_EQ(readImage(ReadBuffer), 0);
    endSession();
    for (int b = 4; b < 128; b++)
        EXPECT_EQ(ReadBuffer[b], pagerByte(b) & WireMask[b]) << "byte " << b;
}

TEST_P(PacedTransfer, WriteAndVerifyComeThroughWhole) {
    pagerImage[4] = 'W'; // the title, so that the write changes the pager
    pagerImage[5] = 'X';
    ASSERT_EQ(openSession(), 1);
    ASSERT_EQ(writeAndVerify(), 1);
    EXPECT_EQ(pagerByte(4), 'W');
    EXPECT_EQ(pagerByte(5), 'X');
}

const LineShape kShapes[] = {
    {"Wire", 0, 0, 0},
    {"WireJitter10ms", 0, 0, 10000},
    {"Latency50msJitter10ms", 0, 50000, 10000},
    {"Usb1ms", 1000, 0, 0},
    {"Usb16ms", 16000, 0, 0},
    {"Usb16msJitter10ms", 16000, 0, 10000},
};

INSTANTIATE_TEST_SUITE_P(Line, PacedTransfer, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<LineShape> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
