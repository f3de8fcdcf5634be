// Lifetime of the console on curses: taking the terminal over, giving it back as the user had
// it (at the end, at a stop, from a signal), taking it again after a stop, and its size.
#define NCURSES_WIDECHAR 1
#include "platform/console.h"
#include "platform/escaped_text.h"
#include "platform/real/signals.h"
#include "platform/real/terminal_internal.h"
#include "platform/screen_buffer.h"
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <curses.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t active = 0;        // curses owns the terminal
volatile sig_atomic_t resumePending = 0; // continued after a stop: repaint everything
volatile sig_atomic_t resizePending = 0; // the terminal's size changed
bool started = false;

termios userModes; // the terminal as the user had it
char restoreSeq[256];
int restoreLen = 0;
sigset_t deferredSignals; // held back while curses writes, so no sequence is cut in half

// Terminal modes for the keys, set at the start and again after a stop: xterm's "meta sends
// escape" saved and set, so that Alt+letter arrives as Esc and the letter rather than as an
// 8-bit character a field would take; mouse reporting off, which an earlier program may have
// left on. Terminals without these modes ignore them. Only the saved one is given back.
constexpr char kKeyModesOn[] = "\033[?1036s\033[?1036h"
                               "\033[?1000l\033[?1002l\033[?1003l\033[?1005l\033[?1006l\033[?1015l";
constexpr char kKeyModesOff[] = "\033[?1036r";

bool tooSmall = false;

// Copies a terminfo string without its padding codes ("$<50>"), which only tputs
// understands and which no terminal emulator needs.
void appendCap(char *buffer, int *length, int size, const char *name) {
    const char *cap = tigetstr(name);
    if (cap == nullptr || cap == reinterpret_cast<char *>(-1)) return;
    for (const char *p = cap; *p != '\0'; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char *end = strchr(p, '>');
            if (end != nullptr) {
                p = end;
                continue;
            }
        }
        if (*length + 1 >= size) return;
        buffer[(*length)++] = *p;
    }
}

void appendText(char *buffer, int *length, int size, const char *text) {
    for (const char *p = text; *p != '\0' && *length + 1 < size; ++p) buffer[(*length)++] = *p;
}

void writeAll(const char *data, int length) {
    while (length > 0) {
        ssize_t n = write(STDOUT_FILENO, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return; // the terminal is gone
        data += n;
        length -= static_cast<int>(n);
    }
}

void writeText(const char *text) {
    writeAll(text, static_cast<int>(strlen(text)));
}

// Async-signal-safe: plain write() and tcsetattr() with data prepared at start. When the
// shell already took the terminal back (the job's other processes stopped first), its modes
// are the shell's business, and SIGTTOU must not stop us halfway.
void restoreFromSignal() {
    sigset_t ttou;
    sigset_t old;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &old);
    writeAll(restoreSeq, restoreLen);
    if (tcgetpgrp(STDIN_FILENO) == getpgrp()) tcsetattr(STDIN_FILENO, TCSANOW, &userModes);
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

// The signal handlers' hook (signals.h): the terminal back as the user had it.
void restoreOnSignal() {
    if (active) restoreFromSignal();
    active = 0;
}

void onResize(int) {
    resizePending = 1;
}

void onStop(int) {
    int savedErrno = errno;
    bool wasActive = active;
    if (wasActive) restoreFromSignal();
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    struct sigaction mine = {};
    sigaction(SIGTSTP, &dfl, &mine);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    raise(SIGTSTP); // the process stops here until SIGCONT
    sigaction(SIGTSTP, &mine, nullptr);
    if (wasActive) resumePending = 1;
    errno = savedErrno;
}

void onContinue(int) {
    if (active) resumePending = 1;
}

// TERM as the refusals show it: escape codes in it would act on the terminal.
constexpr int kShownTermSize = 256;
void refuseTerminalType(const char *term) {
    char shown[kShownTermSize];
    escapedText(term ? term : "", shown, sizeof shown);
    fprintf(stderr, "kq57: cannot use the terminal type \"%s\"\n", shown);
    exit(1);
}

// The form needs cursor addressing; a terminal without it (dumb, a printing terminal) would
// get a scroll of garbage.
void refuseTerminalWithoutCursor(const char *term) {
    int error = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) refuseTerminalType(term);
    const char *cup = tigetstr("cup");
    bool addressable = cup != nullptr && cup != reinterpret_cast<char *>(-1) && *cup != '\0' &&
                       tigetflag("hc") <= 0;
    del_curterm(cur_term);
    if (addressable) return;
    char shown[kShownTermSize];
    escapedText(term ? term : "", shown, sizeof shown);
    fprintf(stderr,
            "kq57: the terminal type \"%s\" cannot place the cursor, so the form cannot be "
            "shown; run kq57 in a terminal window (for example TERM=xterm-256color)\n",
            shown);
    exit(1);
}

void checkSize() {
    tooSmall = LINES < kScreenRows || COLS < kScreenColumns;
}

} // namespace

bool terminalActive() {
    return active;
}

void terminalRefreshHoldingSignals() {
    sigset_t old;
    sigprocmask(SIG_BLOCK, &deferredSignals, &old);
    wrefresh(stdscr);
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

bool terminalResumeAfterStop() {
    if (!resumePending) return false;
    resumePending = 0;
    // Leaving and refreshing makes curses restore its modes and the alternate screen,
    // and paint every cell again.
    endwin();
    writeText(kKeyModesOn);
    terminalRepaintAll();
    return true;
}

bool terminalTooSmall() {
    return tooSmall;
}

void terminalCheckResize() {
    if (!active || !resizePending) return;
    resizePending = 0;
    winsize size = {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0)
        return;
    resizeterm(size.ws_row, size.ws_col);
    bool wasTooSmall = tooSmall;
    checkSize();
    // Keys typed before the notice came would act on a form that cannot be seen.
    if (tooSmall && !wasTooSmall) terminalDropPendingKeys();
    terminalRepaintAll();
    if (tooSmall) terminalDrawNotice();
}

void consoleStart() {
    if (started) return;
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO) ||
        tcgetattr(STDIN_FILENO, &userModes) != 0) {
        fputs("kq57: standard input and output must be a terminal\n", stderr);
        exit(1);
    }
    const char *term = getenv("TERM");
    refuseTerminalWithoutCursor(term);
    // Ours before curses starts: it then leaves these signals alone. Otherwise it would set
    // Ctrl-Z to "ignore" during each update, which throws away a Ctrl-Z held meanwhile.
    signalsInstall(restoreOnSignal);
    signalsHoldable(&deferredSignals);
    signalsCatch(SIGTSTP, onStop, true);
    signalsCatch(SIGCONT, onContinue, false);
    signalsCatch(SIGWINCH, onResize, false);
    SCREEN *screen = newterm(nullptr, stdout, stdin);
    if (screen == nullptr) refuseTerminalType(term);
    started = true;
    cbreak();
    noecho();
    nonl();
    // No keypad mode: the key decoder reads the terminal itself and knows both modes' keys.
    intrflush(stdscr, FALSE);
    nodelay(stdscr, TRUE);
    meta(stdscr, TRUE);
    curs_set(1);
    // Ctrl-S and Ctrl-Q arrive as keys instead of freezing the screen.
    termios modes;
    if (tcgetattr(STDIN_FILENO, &modes) == 0) {
        modes.c_iflag &= ~(IXON | IXOFF);
        tcsetattr(STDIN_FILENO, TCSANOW, &modes);
        def_prog_mode();
    }
    terminalRenderStart();

    restoreLen = 0;
    appendText(restoreSeq, &restoreLen, sizeof restoreSeq, kKeyModesOff);
    const char *caps[] = {"sgr0", "op", "cnorm", "rmkx", "rmcup"};
    for (const char *cap : caps) appendCap(restoreSeq, &restoreLen, sizeof restoreSeq, cap);
    // Without an alternate screen the form would stay under the shell's prompt.
    const char *altScreen = tigetstr("rmcup");
    if (altScreen == nullptr || altScreen == reinterpret_cast<char *>(-1) || *altScreen == '\0')
        appendCap(restoreSeq, &restoreLen, sizeof restoreSeq, "clear");

    atexit(consoleEnd);

    writeText(kKeyModesOn);
    terminalDropPendingKeys();
    active = 1;
    checkSize();
    terminalRepaintAll();
    if (tooSmall) terminalDrawNotice();
}

void consoleEnd() {
    if (!active) return;
    sigset_t old;
    sigprocmask(SIG_BLOCK, &deferredSignals, &old);
    active = 0;
    curs_set(1);
    endwin();
    // The program's last screen is blank: leave the user's screen blank too, in the
    // terminal's own colours with the cursor home. Anything printed afterwards stays.
    char seq[128];
    int length = 0;
    appendText(seq, &length, sizeof seq, kKeyModesOff);
    const char *caps[] = {"sgr0", "op", "clear"};
    for (const char *cap : caps) appendCap(seq, &length, sizeof seq, cap);
    fflush(stdout);
    writeAll(seq, length);
    tcsetattr(STDIN_FILENO, TCSADRAIN, &userModes);
    sigprocmask(SIG_SETMASK, &old, nullptr);
}
