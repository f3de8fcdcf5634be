// The wake-up each driver service gets, and why.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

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

} // namespace
