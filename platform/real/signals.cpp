// Ending signals, crashes and the hold, for both consoles of the real platform.
#include "platform/real/signals.h"

#include "platform/console.h"
#include "platform/port.h"

namespace {

// The signals whose default action ends or stops the program and that others send to it
// (a shell, timeout, a UPS's daemon), and what each does here; SIGIO and the real-time ones,
// which only a program that asked for them gets, keep their default. One that was ignored
// when the program started (nohup, a background job) stays ignored: it is never caught, held
// or told.
constexpr SignalRow kSignalTable[] = {
    {SIGHUP, kSignalEnds},     {SIGINT, kSignalEnds},     {SIGQUIT, kSignalEnds},
    {SIGTERM, kSignalEnds},    {SIGTSTP, kSignalStops},   {SIGALRM, kSignalEnds},
    {SIGPIPE, kSignalIgnored}, {SIGXFSZ, kSignalIgnored}, {SIGVTALRM, kSignalEnds},
    {SIGPROF, kSignalEnds},    {SIGUSR1, kSignalEnds},    {SIGUSR2, kSignalEnds},
    {SIGPWR, kSignalEnds},     {SIGSTKFLT, kSignalEnds},
};
constexpr int kCrashSignals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGSYS, SIGTRAP};
struct sigaction previousAction[NSIG];
bool ignoredAtStart[NSIG];
alignas(16) char crashStack[64 * 1024]; // a crash by stack overflow has no stack left

void (*restoreHook)() = nullptr;

int holdDepth = 0;
sigset_t maskBeforeHold;

void onFatalSignal(int sig) {
    if (restoreHook) restoreHook();
    portsRelease(); // settings, low-latency flag and lock of each serial device
    sigaction(sig, &previousAction[sig], nullptr);
    raise(sig); // delivered with that action as soon as this handler returns; a crash
                // also comes back when the faulting instruction runs again
}

void installHandler(int sig, void (*handler)(int), bool keepIgnored, int flags) {
    struct sigaction old = {};
    sigaction(sig, nullptr, &old);
    if (keepIgnored && old.sa_handler == SIG_IGN) return;
    // The ending signals end with the default action; a crash goes on to what was there
    // before (a sanitizer's report).
    previousAction[sig] = old;
    if (!(flags & SA_ONSTACK)) {
        previousAction[sig] = {};
        previousAction[sig].sa_handler = SIG_DFL;
    }
    struct sigaction action = {};
    action.sa_handler = handler;
    action.sa_flags = SA_RESTART | flags;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
}

void ignoreForGood(int sig) {
    struct sigaction action = {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
}

void installCrashHandlers() {
    stack_t current;
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
        stack_t mine = {};
        mine.ss_sp = crashStack;
        mine.ss_size = sizeof crashStack;
        sigaltstack(&mine, nullptr);
    }
    for (int sig : kCrashSignals) installHandler(sig, onFatalSignal, false, SA_ONSTACK);
}

// Held during a session and told: the ones that end or stop the program, unless ignored.
bool holdable(const SignalRow &row) {
    return row.course != kSignalIgnored && !ignoredAtStart[row.signal];
}

} // namespace

const SignalRow *signalsTable(int *count) {
    *count = static_cast<int>(sizeof kSignalTable / sizeof kSignalTable[0]);
    return kSignalTable;
}

void signalsInstall(void (*restoreTerminal)()) {
    restoreHook = restoreTerminal;
    for (const SignalRow &row : kSignalTable) {
        struct sigaction old = {};
        sigaction(row.signal, nullptr, &old);
        ignoredAtStart[row.signal] = old.sa_handler == SIG_IGN;
        if (row.course == kSignalIgnored) ignoreForGood(row.signal);
        if (row.course == kSignalEnds) installHandler(row.signal, onFatalSignal, true, 0);
    }
    installCrashHandlers();
}

void signalsCatch(int sig, void (*handler)(int), bool keepIgnored) {
    installHandler(sig, handler, keepIgnored, 0);
}

void signalsHoldable(sigset_t *set) {
    sigemptyset(set);
    for (const SignalRow &row : kSignalTable)
        if (holdable(row)) sigaddset(set, row.signal);
}

void conHoldSignals() {
    if (holdDepth++ > 0) return;
    sigset_t held;
    signalsHoldable(&held);
    // A background job's line to the terminal (stty tostop) or read from it would stop the
    // program in the middle of the session; blocked, the line is written (the read fails).
    sigaddset(&held, SIGTTOU);
    sigaddset(&held, SIGTTIN);
    sigprocmask(SIG_BLOCK, &held, &maskBeforeHold);
}

void conReleaseSignals() {
    if (holdDepth == 0 || --holdDepth > 0) return;
    // What came meanwhile is delivered here, and ends or stops the program as it would have.
    sigprocmask(SIG_SETMASK, &maskBeforeHold, nullptr);
}

// Every signal here waits for the release, however long the session takes.
bool conEndingSoon() {
    return false;
}

int conHeldSignal() {
    if (holdDepth == 0) return 0;
    sigset_t pending;
    if (sigpending(&pending) != 0) return 0;
    for (const SignalRow &row : kSignalTable)
        if (holdable(row) && sigismember(&pending, row.signal)) return row.signal;
    return 0;
}
