// Shared set-up for the tests of the real serial backend: a pseudo-terminal whose slave the
// port opens through a COM1 symlink in a temporary working directory.
#pragma once
#include "link/reset.h"
#include "link/serial_settings.h"
#include "platform/port.h"
#include "platform/real/port_real.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_speed.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <poll.h>
#include <pty.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace ttytest {

struct Pty {
    int master = -1;
    int slave = -1;
    std::string name;
    void open() {
        char buf[128];
        ASSERT_EQ(openpty(&master, &slave, buf, nullptr, nullptr), 0);
        name = buf;
    }
    void close() {
        if (master >= 0) ::close(master);
        if (slave >= 0) ::close(slave);
        master = slave = -1;
    }
    // Reads one byte from the master side within the time limit; -1 if none came.
    int readByte(int millis = 1000) const {
        pollfd p = {master, POLLIN, 0};
        if (poll(&p, 1, millis) <= 0) return -1;
        uint8_t b;
        return ::read(master, &b, 1) == 1 ? b : -1;
    }
    void drain() const {
        while (readByte(50) >= 0) {
        }
    }
};

// A temporary working directory whose COM1 points at a fresh pseudo-terminal.
class TtyFixture {
  protected:
    void setUpTty() {
        realLineReset();
        linkReset();
        serialSettings.baud = kTestBaud;
        dir = std::make_unique<TempWorkDir>("kq57-tty-test");
        pty.open();
        pointCom1At(pty.name);
    }
    void tearDownTty() {
        portsRelease();
        pty.close();
        dir.reset();
    }
    void pointCom1At(const std::string &target) {
        std::error_code ignored;
        std::filesystem::remove("COM1", ignored);
        ASSERT_EQ(symlink(target.c_str(), "COM1"), 0);
    }
    std::string problem() {
        char text[200];
        return portProblem(1, text, sizeof text) ? std::string(text) : std::string();
    }
    termios lineSettings() {
        termios t{};
        EXPECT_EQ(tcgetattr(pty.slave, &t), 0);
        return t;
    }
    Pty pty;
    std::unique_ptr<TempWorkDir> dir;
};

} // namespace ttytest
