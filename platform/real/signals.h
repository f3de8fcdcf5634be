// The signals of the real platform, one mechanism for both consoles (the terminal and the
// headless one): a signal that ends the program, or a crash, first gives back the terminal
// (through the console's hook) and the serial devices, then takes its course; between
// conHoldSignals and conReleaseSignals (console.h) the ending ones and Ctrl-Z wait. SIGPIPE
// and SIGXFSZ are ignored, so that a write that cannot be done fails with its error.
#pragma once
#include <csignal>

enum SignalCourse {
    kSignalEnds,    // the terminal and the ports given back, then the default action
    kSignalStops,   // Ctrl-Z: the console's own handler (signalsCatch), or the default stop
    kSignalIgnored, // for good: the write fails with EPIPE or EFBIG instead
};
struct SignalRow {
    int signal;
    SignalCourse course;
};
// Every signal whose default action ends or stops the program, one row each.
const SignalRow *signalsTable(int *count);

// Installs the handlers of the ending signals and the crashes, and ignores those the table
// ignores; notes which were ignored at the start, and leaves them so. restoreTerminal runs
// first in the handler and must be async-signal-safe; nullptr when there is no terminal to
// restore.
void signalsInstall(void (*restoreTerminal)());
// handler for sig, unless sig was ignored and keepIgnored (nohup, background jobs).
void signalsCatch(int sig, void (*handler)(int), bool keepIgnored);
// The signals a hold keeps waiting: those that end or stop the program, but the ones
// ignored for good or since the start. Valid after signalsInstall.
void signalsHoldable(sigset_t *set);
