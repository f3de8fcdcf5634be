// Control events, crashes and the hold, for both consoles of the Windows platform.
//
// Windows runs the control handler on a thread of its own. Ctrl-C and Ctrl-Break during a
// hold are noted and act at the release. The console's close, log-off and shutdown end the
// process as soon as the handler returns (and about 5 s later if it does not), so for these
// the handler does not return while the hold lasts: the session goes on meanwhile, and at the
// release the program ends the same way as after a Ctrl-C. A session that needs longer than
// the system allows is ended by the system; what it leaves is described in README.
#include "platform/win/signals_win.h"

#include <atomic>
#include <windows.h>

#include "platform/console.h"
#include "platform/port.h"
#include "platform/win/standard_streams_win.h"

namespace {

struct ControlEvent {
    DWORD event;
    int signal;
    bool endsAtReturn; // the system ends the process when the handler returns
};

constexpr ControlEvent kControlEvents[] = {
    {CTRL_C_EVENT, kSignalInterrupt, false},       {CTRL_BREAK_EVENT, kSignalBreak, false},
    {CTRL_CLOSE_EVENT, kSignalHangUp, true},       {CTRL_LOGOFF_EVENT, kSignalTerminate, true},
    {CTRL_SHUTDOWN_EVENT, kSignalTerminate, true},
};

void (*restoreHook)() = nullptr;
std::atomic<int> holdDepth{0};
std::atomic<int> heldSignal{0};
std::atomic<bool> ending{false};
std::atomic<bool> endingSoon{false}; // an event came that ends the process at the latest soon
HANDLE holdEnded = nullptr;          // manual reset: set whenever no hold is on

// Gives the console and the ports back and ends the program, once, whichever thread comes.
[[noreturn]] void endProgram(int signal) {
    if (!ending.exchange(true)) {
        if (restoreHook) restoreHook();
        winConsoleCodePageRestore();
        portsRelease();
        ExitProcess(static_cast<UINT>(kSignalExitBase + signal));
    }
    for (;;) Sleep(INFINITE); // the other thread is ending the process
}

LONG WINAPI onCrash(EXCEPTION_POINTERS *) {
    if (!ending.exchange(true)) {
        if (restoreHook) restoreHook();
        winConsoleCodePageRestore();
        portsRelease();
    }
    return EXCEPTION_CONTINUE_SEARCH; // the system's report and exit
}

} // namespace

BOOL WINAPI winControlEvent(DWORD event) {
    const ControlEvent *e = nullptr;
    for (const ControlEvent &c : kControlEvents)
        if (c.event == event) e = &c;
    if (e == nullptr) return FALSE;
    if (holdDepth.load() == 0) endProgram(e->signal);
    // The system ends the process about 5 s after such an event whatever it does: the
    // session stops at its next word (conEndingSoon).
    if (e->endsAtReturn) endingSoon.store(true);
    int none = 0;
    heldSignal.compare_exchange_strong(none, e->signal);
    // A release between the look above and the note would have missed it.
    if (holdDepth.load() == 0) endProgram(heldSignal.load());
    if (e->endsAtReturn) {
        // Returning would end the process in the middle of the session.
        WaitForSingleObject(holdEnded, INFINITE);
        endProgram(heldSignal.load());
    }
    return TRUE;
}

void winSignalsInstall(void (*restoreConsole)()) {
    restoreHook = restoreConsole;
    if (holdEnded == nullptr) holdEnded = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    SetConsoleCtrlHandler(winControlEvent, TRUE);
    SetUnhandledExceptionFilter(onCrash);
}

void conHoldSignals() {
    if (holdDepth.fetch_add(1) > 0) return;
    if (holdEnded) ResetEvent(holdEnded);
}

void conReleaseSignals() {
    if (holdDepth.load() == 0 || holdDepth.fetch_sub(1) > 1) return;
    if (holdEnded) SetEvent(holdEnded);
    // What came meanwhile ends the program here, as it would have then.
    int signal = heldSignal.load();
    if (signal != 0) endProgram(signal);
}

bool conEndingSoon() {
    return endingSoon.load();
}

int conHeldSignal() {
    return holdDepth.load() == 0 ? 0 : heldSignal.load();
}
