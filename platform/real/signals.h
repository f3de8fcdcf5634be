// The signals of the real platform, one mechanism for both consoles (the terminal and the
// headless one): a signal that ends the program, or a crash, first gives back the terminal
// (through the console's hook) and the serial devices, then takes its course; between
// conHoldSignals and conReleaseSignals (console.h) the ending ones and Ctrl-Z wait.
#pragma once
#include <csignal>

// Installs the handlers of the ending signals and the crashes. restoreTerminal runs first
// in the handler and must be async-signal-safe; nullptr when there is no terminal to restore.
void signalsInstall(void (*restoreTerminal)());
// handler for sig, unless sig was ignored and keepIgnored (nohup, background jobs).
void signalsCatch(int sig, void (*handler)(int), bool keepIgnored);
// The signals a hold keeps waiting: the ending ones and SIGTSTP.
void signalsHoldable(sigset_t *set);
