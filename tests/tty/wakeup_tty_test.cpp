// The wake-up through the real serial backend: the way chosen for the device when it opens
// (a pseudo-terminal keeps the bytes: it would drop a break), and the line settings that make
// the echo of a break come in as one 0x00 byte.
#include "link/serial_settings.h"
#include "link/uart.h"
#include "platform/clock.h"
#include "platform/pc.h"
#include "platform/port.h"
#include "platform/port_backend.h"
#include "platform/port_info.h"
#include "platform/port_trace.h"
#include "platform/uart8250.h"
#include "tty_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <termios.h>
#include <vector>

namespace {

std::vector<std::string> notes;
std::vector<uint64_t> noteTimes;

// A break's note ends with the time its driver took, "break on (0.012 ms)": kept apart.
std::vector<std::string> driverTimes;

void recordNote(int port, const char *text, uint64_t micros) {
    std::string note = text;
    size_t took = note.find(" (");
    if (note.rfind("break", 0) == 0 && took != std::string::npos) {
        driverTimes.push_back(note.substr(took));
        note.erase(took);
    }
    notes.push_back("COM" + std::to_string(port) + " " + note);
    noteTimes.push_back(micros);
}

double cpuSeconds() {
    rusage r;
    getrusage(RUSAGE_SELF, &r);
    return r.ru_utime.tv_sec + r.ru_stime.tv_sec + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

class TtyWakeUp : public ::testing::Test, protected ttytest::TtyFixture {
  protected:
    void SetUp() override {
        setUpTty();
        notes.clear();
        noteTimes.clear();
        driverTimes.clear();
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
    EXPECT_STREQ(portWakeup(1)->reason,
                 "bytes at 110 bit/s: a pseudo-terminal (its peer follows the speed)");
    EXPECT_EQ(portWakeup(1)->method, WakeupBytes);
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

// The timed break on the real clock and the real waits, on a device taken for one that cannot
// make 110 bit/s (a pseudo-terminal drops the breaks; the notes give their moments). Each
// break starts and ends on time, 81797 us low and 99974 us apart as the PC's 8250 makes the
// zeros of 8N2 at divisor 1047; the fifth is cut by the change to 1200 bit/s; the sixth zero
// and the calibration's reach the line as bytes. The waits sleep: little processor time.
TEST_F(TtyWakeUp, TimedBreakOnTheRealClock) {
    uartSetup(); // opens the device: bytes for a pty
    shaperSetBreakFrom(&backendUart(0)->shaper, kWakeUpDivisor);
    uartSetup(); // the device's format, as the shaper now knows it
    usleep(100000);
    pty.drain();
    notes.clear();
    noteTimes.clear();
    double cpu = cpuSeconds();
    uint64_t start = clockMicros();
    wakeUpPager();
    std::vector<int> bytes;
    for (int b; (b = pty.readByte(300)) >= 0;) bytes.push_back(b);
    double wall = (clockMicros() - start) / 1e6;
    cpu = cpuSeconds() - cpu;
    std::vector<std::string> expected;
    for (int i = 0; i < 5; i++) {
        expected.push_back("COM1 break on");
        expected.push_back("COM1 break off");
    }
    ASSERT_EQ(notes, expected);
    ASSERT_EQ(driverTimes.size(), 10u);
    EXPECT_EQ(driverTimes[0].back(), ')') << driverTimes[0];
    EXPECT_NE(driverTimes[0].find(" ms)"), std::string::npos) << driverTimes[0];
    EXPECT_EQ(bytes, std::vector<int>(2, 0x00));
    std::string figures;
    for (int k = 0; k < 5; k++) {
        double low = double(noteTimes[2 * k + 1] - noteTimes[2 * k]);
        double gap = k > 0 ? double(noteTimes[2 * k] - noteTimes[2 * k - 2]) : 0;
        figures +=
            " low " + std::to_string(int(low)) + (k > 0 ? " gap " + std::to_string(int(gap)) : "");
        EXPECT_NEAR(low, k < 4 ? 81797.0 : 7500.0, 3000.0) << "low " << k;
        if (k == 0) continue;
        EXPECT_NEAR(gap, 99974.0, 3000.0) << "gap " << k;
    }
    printf("timed break on the real clock:%s; cpu %.3f s of %.3f s\n", figures.c_str(), cpu, wall);
    EXPECT_LT(cpu, 0.1 * wall);
    EXPECT_NEAR(byteTimeCount, kTestByteMicros, kTestByteMicros / 20.0);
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
        serialSettings = {1, f.parity, f.stopBits, f.dataBits, kTestBaud};
        uartSetup();
        EXPECT_EQ(problem(), "");
        EXPECT_EQ(lineSettings().c_iflag & (IGNBRK | BRKINT | PARMRK), 0u) << f.parity;
        programLine(0x0417);
        EXPECT_EQ(lineSettings().c_iflag & (IGNBRK | BRKINT | PARMRK), 0u) << f.parity;
    }
    serialSettings = kDefaultSerialSettings;
}

} // namespace
