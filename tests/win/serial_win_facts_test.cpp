// The device lists behind a COM port's facts: SetupAPI is not linked but loaded, and every
// entry point the facts need is found in the system's copy (a name spelt wrong would make
// every port look like one without a device, and the wake-up follow that).
#include <gtest/gtest.h>

#include <windows.h>

#include "platform/win/serial_win_facts.h"

TEST(SerialWinFacts, DeviceListsLoadWhenFirstNeeded) {
    EXPECT_TRUE(serialDeviceListsAvailable());
    EXPECT_NE(GetModuleHandleW(L"setupapi.dll"), nullptr);
    SerialFacts facts;
    serialFactsFor("COM1", &facts); // under Wine: no device listed
    EXPECT_STREQ(facts.path, "COM1");
    EXPECT_EQ(facts.latencyTimerMs, -1);
}
