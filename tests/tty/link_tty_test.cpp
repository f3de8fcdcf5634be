// The real serial backend on pseudo-terminals: the port opens the pty's slave through a COM1
// symlink in the working directory, the test plays the line at the master side.
#include "link/serial_settings.h"
#include "link/uart.h"
#include "platform/clock.h"
#include "platform/port.h"
#include "platform/real/serial_device.h"
#include "tty_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/file.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using ttytest::Pty;
using Clock = std::chrono::steady_clock;

double microsSince(Clock::time_point t) {
    return std::chrono::duration<double, std::micro>(Clock::now() - t).count();
}

class TtyLink : public ::testing::Test, protected ttytest::TtyFixture {
  protected:
    void SetUp() override { setUpTty(); }
    void TearDown() override { tearDownTty(); }
};

struct FormatCase {
    int16_t baud, dataBits, stopBits, parity;
    speed_t speed;
    tcflag_t size;
    bool twoStops, parityOn, odd, stick;
};

const FormatCase kFormats[] = {
    // 8N2
    {.baud = 1200,
     .dataBits = 8,
     .stopBits = 2,
     .parity = 0,
     .speed = B1200,
     .size = CS8,
     .twoStops = true,
     .parityOn = false,
     .odd = false,
     .stick = false},
    // even
    {.baud = 2400,
     .dataBits = 7,
     .stopBits = 1,
     .parity = 2,
     .speed = B2400,
     .size = CS7,
     .twoStops = false,
     .parityOn = true,
     .odd = false,
     .stick = false},
    // odd
    {.baud = 9600,
     .dataBits = 8,
     .stopBits = 1,
     .parity = 1,
     .speed = B9600,
     .size = CS8,
     .twoStops = false,
     .parityOn = true,
     .odd = true,
     .stick = false},
    {.baud = 4800,
     .dataBits = 5,
     .stopBits = 2,
     .parity = 3,
     .speed = B4800,
     .size = CS5,
     .twoStops = true,
     .parityOn = true,
     .odd = false,
     .stick = false},
    // mark
    {.baud = 300,
     .dataBits = 6,
     .stopBits = 1,
     .parity = 5,
     .speed = B300,
     .size = CS6,
     .twoStops = false,
     .parityOn = true,
     .odd = true,
     .stick = true},
    // space
    {.baud = 600,
     .dataBits = 8,
     .stopBits = 1,
     .parity = 7,
     .speed = B600,
     .size = CS8,
     .twoStops = false,
     .parityOn = true,
     .odd = false,
     .stick = true},
    // nearest standard speed
    {.baud = 1000,
     .dataBits = 8,
     .stopBits = 2,
     .parity = 0,
     .speed = B1200,
     .size = CS8,
     .twoStops = true,
     .parityOn = false,
     .odd = false,
     .stick = false},
    {.baud = 32767,
     .dataBits = 8,
     .stopBits = 2,
     .parity = 0,
     .speed = B38400,
     .size = CS8,
     .twoStops = true,
     .parityOn = false,
     .odd = false,
     .stick = false},
};

// The whole format as the device is asked for it (a pty keeps only speed and stop bits:
// its driver forces eight bits without parity).
TEST(SerialFormat, TermiosFromLineProgramming) {
    for (const FormatCase &c : kFormats) {
        serialSettings = {1, c.parity, c.stopBits, c.dataBits, c.baud};
        termios t{};
        cfmakeraw(&t);
        serialFormatTermios(&t, baudDivisor(), lineFormatByte());
        EXPECT_EQ(cfgetospeed(&t), c.speed) << c.baud;
        EXPECT_EQ(cfgetispeed(&t), c.speed) << c.baud;
        EXPECT_EQ(t.c_cflag & CSIZE, c.size) << c.baud;
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStops) << c.baud;
        EXPECT_EQ((t.c_cflag & PARENB) != 0, c.parityOn) << c.baud;
        EXPECT_EQ((t.c_cflag & PARODD) != 0, c.odd) << c.baud;
        EXPECT_EQ((t.c_cflag & CMSPAR) != 0, c.stick) << c.baud;
    }
    serialSettings = kDefaultSerialSettings;
}

TEST_F(TtyLink, SpeedAndFormatFollowTheLineProgramming) {
    for (const FormatCase &c : kFormats) {
        serialSettings = {1, c.parity, c.stopBits, c.dataBits, c.baud};
        uartSetup();
        EXPECT_EQ(problem(), "");
        termios t = lineSettings();
        EXPECT_EQ(cfgetospeed(&t), c.speed) << c.baud;
        EXPECT_EQ(cfgetispeed(&t), c.speed) << c.baud;
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStops) << c.baud;
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u); // raw
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL), 0u);
        EXPECT_EQ(t.c_oflag & OPOST, 0u);
        EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
    }
    serialSettings = kDefaultSerialSettings;
    programLine(0x0417);
    termios wakeUp = lineSettings();
    EXPECT_EQ(cfgetospeed(&wakeUp), B110);
}

TEST_F(TtyLink, DeviceSettingsComeBackOnRelease) {
    termios before = lineSettings();
    ASSERT_NE(before.c_lflag & ICANON, 0u);
    uartSetup();
    EXPECT_EQ(lineSettings().c_lflag & ICANON, 0u);
    portsRelease();
    portsRelease(); // twice is harmless
    termios after = lineSettings();
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
}

TEST_F(TtyLink, BytesGoBothWaysAndDtrIsSkippedOnAPty) {
    uartSetup();
    EXPECT_EQ(pty.readByte(), 0x00); // the calibration byte
    auto start = Clock::now();
    pulseDtr(); // a pty has no modem lines: nothing fails, the train still takes its time
    double took = microsSince(start);
    EXPECT_GE(took, 440000);
    EXPECT_LE(took, 700000);
    EXPECT_EQ(problem(), "");
    pty.drain();

    sendByte(0x5A);
    EXPECT_EQ(pty.readByte(), 0x5A);
    uint8_t reply = 0xA5;
    ASSERT_EQ(write(pty.master, &reply, 1), 1);
    uint8_t b = 0;
    EXPECT_EQ(receiveByte(&b), kByteReceived);
    EXPECT_EQ(b, 0xA5);
    b = 0x11;
    start = Clock::now();
    EXPECT_EQ(receiveByte(&b), kByteTimedOut); // nothing more: a time-out of three to four ticks
    took = microsSince(start);
    EXPECT_EQ(b, 0x11);
    EXPECT_GE(took, 3 * 54925 - 2000);
    EXPECT_LE(took, 4 * 54925 + 20000);
}

// The peer sees the bytes paced as on a real line: after the calibration at the wake-up,
// each byte follows the echo of the one before by three calibration counts.
TEST_F(TtyLink, PacingAt1200BitPerSecond) {
    wakeUpPager();
    // The count runs from when THR emptied to when it emptied again as the port models them,
    // not from when this process looked, so a loaded machine does not shorten it. Only a look
    // later than the whole byte ahead lengthens it, by that lateness: within 5 %.
    EXPECT_GE(byteTimeCount, kTestByteMicros - 50u);
    EXPECT_LE(byteTimeCount, kTestByteMicros + kTestByteMicros / 20u);
    pty.drain();

    std::vector<double> arrivals;
    std::atomic<bool> stop{false};
    std::thread echo([&] {
        auto t0 = Clock::now();
        while (!stop) {
            int b = pty.readByte(100);
            if (b < 0) continue;
            arrivals.push_back(microsSince(t0));
            uint8_t e = static_cast<uint8_t>(b);
            if (write(pty.master, &e, 1) != 1) break;
        }
    });
    constexpr int kBytes = 10;
    for (int i = 0; i < kBytes; i++) {
        sendByte(static_cast<uint8_t>(0x40 + i));
        uint8_t e = 0;
        EXPECT_EQ(receiveByte(&e), kByteReceived);
        EXPECT_EQ(e, 0x40 + i);
    }
    stop = true; // each arrival was noted before its echo went back
    echo.join();
    ASSERT_EQ(arrivals.size(), static_cast<size_t>(kBytes));

    // The echo cannot come back before the byte's end on the line (one byte time), then
    // the pause of three calibration counts.
    double expected = kTestByteMicros + 3.0 * byteTimeCount;
    std::vector<double> gaps;
    for (size_t i = 1; i < arrivals.size(); i++) gaps.push_back(arrivals[i] - arrivals[i - 1]);
    std::vector<double> sorted = gaps;
    std::sort(sorted.begin(), sorted.end());
    double median = sorted[sorted.size() / 2];
    RecordProperty("expected_gap_us", static_cast<int>(expected));
    RecordProperty("median_gap_us", static_cast<int>(median));
    printf("pacing at 1200 bit/s: byteTimeCount %u us, gap expected %.0f us, median %.0f us, "
           "min %.0f, max %.0f\n",
           byteTimeCount, expected, median, sorted.front(), sorted.back());
    EXPECT_NEAR(median, expected, 1000.0);
    // The program paces from each byte's end on the line, not from when this peer got to read
    // it: a peer that reads one byte late on a loaded machine sees a long gap and then one
    // short by as much. Beyond that, no gap is short; a missing pause would be 27 ms short.
    for (size_t i = 0; i < gaps.size(); i++) {
        double late = i > 0 && gaps[i - 1] > expected ? gaps[i - 1] - expected : 0.0;
        EXPECT_GE(gaps[i] + late, expected - 3000.0) << "gap " << i;
    }
}

TEST_F(TtyLink, BusyPortIsASilentLineUntilItIsFree) {
    // Another kq57 holds the lock.
    int other = open(pty.name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    auto start = Clock::now();
    uartSetup();
    sendByte(0x35);
    uint8_t b = 0x77;
    EXPECT_EQ(receiveByte(&b), kByteTimedOut);
    EXPECT_LT(microsSince(start), 500000);
    EXPECT_EQ(b, 0x77);
    EXPECT_EQ(problem(), "COM1 (" + pty.name + "): is in use by another program");
    EXPECT_EQ(pty.readByte(100), -1); // nothing reached the line
    close(other);

    uartSetup(); // the next line programming tries again
    EXPECT_EQ(problem(), "");
    EXPECT_EQ(pty.readByte(), 0x00);

    // While kq57 has the port, a second user cannot take the lock.
    int second = open(pty.name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (second >= 0) { // only root gets past TIOCEXCL
        EXPECT_NE(flock(second, LOCK_EX | LOCK_NB), 0);
        EXPECT_EQ(errno, EWOULDBLOCK);
        close(second);
    } else {
        EXPECT_EQ(errno, EBUSY);
    }
}

TEST_F(TtyLink, VanishedDeviceIsSilentAndIsReopenedWhenBack) {
    uartSetup();
    EXPECT_EQ(pty.readByte(), 0x00);
    pty.close(); // unplugged

    auto start = Clock::now();
    sendByte(0x35);
    uint8_t b = 0x77;
    EXPECT_EQ(receiveByte(&b), kByteTimedOut);
    EXPECT_EQ(receiveByte(&b), kByteTimedOut);
    EXPECT_EQ(b, 0x77);
    EXPECT_LT(microsSince(start), 1000000); // every wait ends
    EXPECT_NE(problem().find("disconnected"), std::string::npos) << problem();

    // Still gone (its node gone with it; a pty's number may be reused by anyone meanwhile).
    pointCom1At(dir->path() + "/unplugged");
    uartSetup();
    EXPECT_NE(problem().find("not found"), std::string::npos) << problem();

    pty.open(); // plugged in again, under a new name
    pointCom1At(pty.name);
    uartSetup();
    EXPECT_EQ(problem(), "");
    EXPECT_EQ(pty.readByte(), 0x00);
    sendByte(0x42);
    EXPECT_EQ(pty.readByte(), 0x42);
    uint8_t reply = 0x24;
    ASSERT_EQ(write(pty.master, &reply, 1), 1);
    EXPECT_EQ(receiveByte(&b), kByteReceived);
    EXPECT_EQ(b, 0x24);
}

TEST_F(TtyLink, MissingOrWrongDeviceIsASilentLineWithAReason) {
    pointCom1At(dir->path() + "/nothing-here");
    uartSetup();
    uint8_t b = 0x77;
    EXPECT_EQ(receiveByte(&b), kByteTimedOut);
    EXPECT_EQ(problem(), "COM1 (" + dir->path() + "/nothing-here): not found");

    std::error_code ignored;
    std::filesystem::remove("COM1", ignored);
    FILE *f = fopen("COM1", "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    uartSetup();
    EXPECT_NE(problem().find("is not a serial device"), std::string::npos) << problem();
}

} // namespace

namespace {

// A line whose output never drains (a peer that stopped reading, flow control that holds
// it): the device's queue fills up in the middle of a session. Every wait still ends on the
// model's own timing, the commands time out as on a silent line, and once the queue drains
// the line works again.
TEST_F(TtyLink, StuckLineThatNeverEmptiesEndsEveryWait) {
    uartSetup(); // opens the port (and flushes what was queued before)
    int filler = ::open(pty.name.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(filler, 0);
    const uint8_t junk[256] = {};
    size_t queued = 0;
    for (;;) {
        ssize_t n = write(filler, junk, sizeof junk);
        if (n <= 0) break;
        queued += static_cast<size_t>(n);
    }
    ASSERT_GT(queued, 0u);
    ASSERT_EQ(errno, EAGAIN); // the queue is full

    auto start = Clock::now();
    for (int i = 0; i < 5; i++) EXPECT_EQ(sendByte(0x35), kByteSent);
    uint8_t b = 0x77;
    EXPECT_EQ(receiveByte(&b), kByteTimedOut);
    EXPECT_EQ(b, 0x77);
    // Five paced bytes and one receive time-out: well under a second, however full the queue.
    EXPECT_LT(microsSince(start), 1000000) << queued << " bytes queued";
    EXPECT_EQ(problem(), "") << "a full queue is not a lost device";

    // Drained, the same port carries bytes again.
    pty.drain();
    sendByte(0x5A);
    EXPECT_EQ(pty.readByte(500), 0x5A);
    ::close(filler);
}

} // namespace
