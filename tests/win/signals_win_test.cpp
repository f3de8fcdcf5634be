// The console's control events and the hold, each in a process of its own (the events end
// it): Ctrl-C ends the program at once or, during a hold, at the release; the console's
// close during a hold makes the session stop early (conEndingSoon) and ends the program at
// the release. The handler runs on a thread of its own, as the system runs it.
#include <gtest/gtest.h>

#include <cstdio>
#include <windows.h>

#include "platform/console.h"
#include "platform/win/signals_win.h"

namespace {

DWORD WINAPI deliver(void *event) {
    winControlEvent(static_cast<DWORD>(reinterpret_cast<uintptr_t>(event)));
    return 0;
}

// The event on a new thread, as the system delivers it; the thread may never return.
void deliverOnOwnThread(DWORD event) {
    HANDLE thread =
        CreateThread(nullptr, 0, deliver, reinterpret_cast<void *>(uintptr_t{event}), 0, nullptr);
    ASSERT_NE(thread, nullptr);
    CloseHandle(thread);
}

// Polls, for a state another thread sets; fails the process after 10 s.
template <typename Condition> void waitUntil(Condition condition) {
    for (int i = 0; i < 10000 && !condition(); i++) Sleep(1);
    if (!condition()) ExitProcess(1);
}

// The console's restore, which comes first when an event ends the program.
void restoreConsole() {
    fputs("console restored\n", stderr);
}

// Said just before the release, on the line that the restore completes.
void releasing() {
    fputs("releasing; ", stderr);
}

constexpr int kExitCtrlC = kSignalExitBase + kSignalInterrupt;    // 130, as after SIGINT
constexpr int kExitClose = kSignalExitBase + kSignalHangUp;       // 129, as after SIGHUP
constexpr int kExitShutdown = kSignalExitBase + kSignalTerminate; // 143, as after SIGTERM

TEST(SignalsWinDeathTest, CtrlCWithoutAHoldEndsTheProgramAtOnce) {
    EXPECT_EXIT(
        {
            winSignalsInstall(restoreConsole);
            deliverOnOwnThread(CTRL_C_EVENT);
            Sleep(10000);
            ExitProcess(0);
        },
        ::testing::ExitedWithCode(kExitCtrlC), "^console restored");
}

TEST(SignalsWinDeathTest, CtrlCDuringAHoldWaitsForTheRelease) {
    EXPECT_EXIT(
        {
            winSignalsInstall(restoreConsole);
            conHoldSignals();
            conHoldSignals(); // pairs nest
            deliverOnOwnThread(CTRL_C_EVENT);
            waitUntil([] { return conHeldSignal() == kSignalInterrupt; });
            if (conEndingSoon()) ExitProcess(2); // a Ctrl-C waits as long as the session takes
            conReleaseSignals(); // the inner one ends nothing: "releasing" comes first
            releasing();
            conReleaseSignals();
            ExitProcess(0); // not reached: the release ends the program
        },
        ::testing::ExitedWithCode(kExitCtrlC), "^releasing; console restored");
}

TEST(SignalsWinDeathTest, TheConsolesCloseDuringAHoldStopsTheSessionAndEndsAtTheRelease) {
    EXPECT_EXIT(
        {
            winSignalsInstall(restoreConsole);
            conHoldSignals();
            deliverOnOwnThread(CTRL_CLOSE_EVENT);
            waitUntil([] { return conEndingSoon(); });
            if (conHeldSignal() != kSignalHangUp) ExitProcess(2);
            releasing();
            conReleaseSignals();
            ExitProcess(0);
        },
        ::testing::ExitedWithCode(kExitClose), "^releasing; console restored");
}

TEST(SignalsWinDeathTest, ShutdownWithoutAHoldEndsTheProgramAtOnce) {
    EXPECT_EXIT(
        {
            winSignalsInstall(restoreConsole);
            deliverOnOwnThread(CTRL_SHUTDOWN_EVENT);
            Sleep(10000);
            ExitProcess(0);
        },
        ::testing::ExitedWithCode(kExitShutdown), "^console restored");
}

TEST(SignalsWin, TheNamesOfTheEventsForMessages) {
    EXPECT_STREQ(conSignalName(kSignalInterrupt), "Ctrl-C");
    EXPECT_STREQ(conSignalName(kSignalBreak), "Ctrl-Break");
    EXPECT_STREQ(conSignalName(kSignalHangUp), "the console's close");
    EXPECT_STREQ(conSignalName(kSignalTerminate), "log-off or shutdown");
}

} // namespace
