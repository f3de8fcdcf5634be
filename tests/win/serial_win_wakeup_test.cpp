// The wake-up each driver service gets, and why.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win/serial_win_facts.h"

namespace {

struct ServiceWakeup {
    const char *service;
    int readBack;
    WakeupMethod method;
    const char *reasonStart;
};

const ServiceWakeup kServices[] = {
    {"Serial", 110, WakeupBytes, "bytes at 110 bit/s: Serial (8250/16550 UART) reads back"},
    {"serial", 110, WakeupBytes, "bytes at 110 bit/s: serial"},
    {"Serial", 300, WakeupTimedBreak, "timed break: Serial reads back 300 bit/s"},
    {"Serial", 0, WakeupTimedBreak, "timed break: Serial did not report its speed"},
    {"FTSER2K", 110, WakeupTimedBreak, "timed break: FTSER2K (FTDI) cannot make 110 bit/s"},
    {"silabser", 110, WakeupTimedBreak, "timed break: silabser (Silicon Labs)"},
    {"Ser2pl", 110, WakeupTimedBreak, "timed break: Ser2pl (Prolific)"},
    {"Ser2pl64", 110, WakeupTimedBreak, "timed break: Ser2pl64 (Prolific)"},
    {"CH341SER_A64", 110, WakeupTimedBreak, "timed break: CH341SER_A64 (WCH)"},
    {"CH341SER", 110, WakeupTimedBreak, "timed break: CH341SER (WCH)"},
    {"wchusbser", 110, WakeupTimedBreak, "timed break: wchusbser (WCH)"},
    {"usbser", 110, WakeupTimedBreak, "timed break: usbser (a USB CDC device)"},
    {"vendorcom", 110, WakeupTimedBreak,
     "timed break: vendorcom is not known to make 110 bit/s exactly"},
    {"", 110, WakeupTimedBreak, "timed break: the driver is not known"},
};

SerialFacts listedDevice(const char *service) {
    SerialFacts facts = {};
    snprintf(facts.ttyName, sizeof facts.ttyName, "COM3");
    snprintf(facts.driver, sizeof facts.driver, "%s", service);
    facts.latencyTimerMs = -1;
    return facts;
}

TEST(SerialWinWakeup, EachDriverService) {
    for (const ServiceWakeup &row : kServices) {
        SerialFacts facts = listedDevice(row.service);
        char why[160];
        WakeupMethod method = serialWakeupFor(&facts, row.readBack, why, sizeof why);
        SCOPED_TRACE(testing::Message() << "'" << row.service << "' at " << row.readBack);
        EXPECT_EQ(method, row.method);
        EXPECT_EQ(strncmp(why, row.reasonStart, strlen(row.reasonStart)), 0) << why;
        EXPECT_EQ(serialWakeupFor(&facts, row.readBack, nullptr, 0), row.method);
    }
}

// A port the system lists no device for: its far end follows the speed, as a pseudo-terminal's.
TEST(SerialWinWakeup, PortWithoutDeviceGetsBytes) {
    SerialFacts facts = {};
    char why[160];
    for (int readBack : {110, 0, 9600}) {
        EXPECT_EQ(serialWakeupFor(&facts, readBack, why, sizeof why), WakeupBytes);
        EXPECT_STREQ(why, "bytes at 110 bit/s: the system lists no device for the port "
                          "(a virtual port)");
    }
}

// Under Wine the system lists no device for any COM port: the facts say so.
TEST(SerialWinWakeup, FactsOfAPortWithoutDevice) {
    SerialFacts facts;
    serialFactsFor("\\\\.\\COM7", &facts);
    EXPECT_STREQ(facts.path, "\\\\.\\COM7");
    EXPECT_STREQ(facts.ttyName, "");
    EXPECT_STREQ(facts.driver, "");
    EXPECT_FALSE(facts.usb);
    EXPECT_EQ(facts.latencyTimerMs, -1);
    EXPECT_EQ(serialWakeupFor(&facts, 110, nullptr, 0), WakeupBytes);
}

// A refused break leaves every driver without a wake-up: none is known to make 110 bit/s
// where it refuses one, so the shaper is never told to send bytes instead (asked at the
// opening, with no error and no reason).
TEST(SerialWinWakeup, RefusedBreakLeavesNone) {
    for (const ServiceWakeup &row : kServices) {
        SerialFacts facts = listedDevice(row.service);
        SCOPED_TRACE(testing::Message() << "'" << row.service << "' at " << row.readBack);
        EXPECT_EQ(serialWakeupAfterRefusedBreak(&facts, row.readBack, 0, nullptr, 0), WakeupNone);
    }
    SerialFacts facts = listedDevice("FTSER2K");
    char refusal[128];
    serialRefusalText(ERROR_NOT_SUPPORTED, refusal, sizeof refusal);
    ASSERT_STRNE(refusal, "");
    char why[256];
    EXPECT_EQ(serialWakeupAfterRefusedBreak(&facts, 110, ERROR_NOT_SUPPORTED, why, sizeof why),
              WakeupNone);
    EXPECT_EQ(std::string(why), std::string("none: ") + kCannotWakeReason +
                                    " (the driver refused the break: " + refusal + ")");
}

} // namespace

namespace {

// The sources as this program sees them: under Wine the Linux root is drive Z:.
std::string sourceDir() {
#ifdef KQ57_SOURCE_DIR
    return KQ57_SOURCE_DIR;
#else
    std::string file = __FILE__;
    return "Z:" + file.substr(0, file.rfind("/tests/win/"));
#endif
}

// README's table of the Windows wake-up, row by row: the services named in backticks and
// the wake-up the row gives them.
struct ReadmeRow {
    std::vector<std::string> services;
    std::string wakeup;
};

std::vector<ReadmeRow> readmeWakeupRows() {
    std::ifstream in(sourceDir() + "/README.md");
    std::string line;
    bool inSection = false, inTable = false;
    std::vector<ReadmeRow> rows;
    while (std::getline(in, line)) {
        if (line.rfind("## ", 0) == 0) inSection = line == "## Windows";
        if (!inSection) continue;
        if (line.rfind("| Driver service", 0) == 0) inTable = true;
        if (!inTable || line.rfind("|---", 0) == 0 || line.rfind("| Driver service", 0) == 0)
            continue;
        if (line.rfind("|", 0) != 0) break;
        size_t split = line.find(" | ");
        ReadmeRow row;
        std::string names = line.substr(0, split);
        row.wakeup = line.substr(split + 3);
        for (size_t at = names.find('`'); at != std::string::npos; at = names.find('`', at)) {
            size_t end = names.find('`', at + 1);
            row.services.push_back(names.substr(at + 1, end - at - 1));
            at = end + 1;
        }
        rows.push_back(row);
    }
    return rows;
}

TEST(SerialWinWakeup, ReadmeTableAsTheCodeChooses) {
    std::vector<ReadmeRow> rows = readmeWakeupRows();
    ASSERT_GE(rows.size(), 3u) << "README's Windows wake-up table not found";
    int named = 0;
    for (const ReadmeRow &row : rows) {
        for (const std::string &service : row.services) {
            if (service.find("Break") != std::string::npos) continue; // SetCommBreak, ...
            named++;
            SerialFacts facts = listedDevice(service.c_str());
            bool bytes = row.wakeup.rfind("bytes at 110 bit/s", 0) == 0;
            SCOPED_TRACE(service);
            EXPECT_EQ(serialWakeupFor(&facts, 110, nullptr, 0),
                      bytes ? WakeupBytes : WakeupTimedBreak);
            if (bytes) { // and only when it reads 110 bit/s back
                EXPECT_EQ(serialWakeupFor(&facts, 300, nullptr, 0), WakeupTimedBreak);
            }
        }
    }
    EXPECT_GE(named, 8);
    // The last row: no device listed.
    EXPECT_EQ(rows.back().wakeup, "bytes at 110 bit/s |");
}

} // namespace
