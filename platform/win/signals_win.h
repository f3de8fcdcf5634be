// The console's control events (Ctrl-C, Ctrl-Break, the console's close, log-off, shutdown)
// and crashes, for both consoles of the Windows platform: an event that ends the program
// first gives back the console (through the console's hook) and the COM ports; between
// conHoldSignals and conReleaseSignals (console.h) it waits.
#pragma once
#include <windows.h>

// Installs the control handler and the crash filter. restoreConsole runs first when the
// program ends that way, on the handler's own thread; nullptr when there is no console to
// restore.
void winSignalsInstall(void (*restoreConsole)());

// The control handler itself, as the system calls it on a thread of its own: TRUE where the
// event was taken. For the tests, which cannot make the console's close.
BOOL WINAPI winControlEvent(DWORD event);

// The numbers conHeldSignal gives, those of the POSIX signals that do the same, so that the
// exit status is the same as on Linux: 128 + the number.
constexpr int kSignalHangUp = 1;     // the console's close
constexpr int kSignalInterrupt = 2;  // Ctrl-C
constexpr int kSignalTerminate = 15; // log-off, shutdown
constexpr int kSignalBreak = 21;     // Ctrl-Break
constexpr int kSignalExitBase = 128;
