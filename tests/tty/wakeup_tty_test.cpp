// The wake-up through the real serial backend: the way chosen for the device when it opens
// (a pseudo-terminal keeps the bytes: it would drop a break), and the line settings that make
// the echo of a break come in as one 0x00 byte.
#include "link/serial_settings.h"
#include "link/uart.h"
#include "platform/port.h"
#include "platform/real/port_trace.h"
#include "tty_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <termios.h>
#include <vector>

namespace {

std::vector<std::string> notes;

void recordNote(int port, const char *text, uint64_t) {
    notes.push_back("COM" + std::to_string(port) + " " + text);
}

class TtyWakeUp : public ::testing::Test, protected ttytest::TtyFixture {
  protected:
    void SetUp() override {
        setUpTty();
        notes.clear();
        portSetTraceNoteHook(recordNote);
    }
    void TearDown() override {
        portSetTraceNoteHook(nullptr);
        tearDownTty();
    }
};

TEST_F(TtyWakeUp, PseudoTerminalIsWokenWithBytesAt110) {
    wakeUpPager();
    EXPECT_EQ(notes, std::vector<std::string>{"COM1 wake-up: bytes at 110 bit/s: a pseudo-terminal "
                                              "(its peer follows the speed)"});
    EXPECT_STREQ(portWakeupReason(1),
                 "bytes at 110 bit/s: a pseudo-terminal (its peer follows the speed)");
    std::vector<int> bytes;
    for (int b; (b = pty.readByte(300)) >= 0;) bytes.push_back(b);
    EXPECT_EQ(bytes, std::vector<int>(7, 0x00)); // six wake-up zeros and the calibration's

    // Opened again (unplugged and back): chosen again for what is there now.
    pty.close();
    pty.open();
    pointCom1At(pty.name);
    wakeUpPager();
    EXPECT_EQ(notes.size(), 2u);
}

// With IGNBRK a break would be dropped, with BRKINT it would flush the input and raise SIGINT,
// with PARMRK it would come as three bytes. Whatever the device had, and in every format.
TEST_F(TtyWakeUp, BreakComesInAsOneZeroByteInEveryFormat) {
    termios found = lineSettings();
    found.c_iflag |= IGNBRK | BRKINT | PARMRK;
    ASSERT_EQ(tcsetattr(pty.slave, TCSANOW, &found), 0);
    const struct {
        int16_t parity, stopBits, dataBits;
    } formats[] = {{0, 2, 8}, {2, 1, 7}, {1, 1, 7}, {3, 2, 8}, {5, 1, 8}, {7, 1, 8}};
    for (const auto &f : formats) {
        serialSettings = {1, f.parity, f.stopBits, f.dataBits, 1200};
        uartSetup();
        EXPECT_EQ(problem(), "");
        EXPECT_EQ(lineSettings().c_iflag & (IGNBRK | BRKINT | PARMRK), 0u) << f.parity;
        programLine(0x0417);
        EXPECT_EQ(lineSettings().c_iflag & (IGNBRK | BRKINT | PARMRK), 0u) << f.parity;
    }
    serialSettings = kDefaultSerialSettings;
}

} // namespace
