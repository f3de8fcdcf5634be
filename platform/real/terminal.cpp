// Output half and lifetime of the console on curses. The program draws into the shared
// screen buffer; conFlush() copies the rows it marked dirty to the terminal, each cell as
// its code-page-437 glyph in colours derived from its PC attribute, and writes nothing when
// nothing changed.
#define NCURSES_WIDECHAR 1
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/real/signals.h"
#include "platform/real/terminal_internal.h"
#include "platform/screen_buffer.h"
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <curses.h>
#include <langinfo.h>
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

int colourMode = 0; // 0 monochrome, 8 or 16 colours
short pairOfAttr[128];
short nextPair = 1;
bool utf8 = true;

bool tooSmall = false;
bool noticeShown = false;
int shownColumn = -1;
int shownRow = -1;

// PC colour number (blue = 1, green = 2, red = 4) to curses colour (red = 1, blue = 4).
constexpr short kPcToCurses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                  COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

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

// The form needs cursor addressing; a terminal without it (dumb, a printing terminal) would
// get a scroll of garbage.
void refuseTerminalWithoutCursor(const char *term) {
    int error = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) {
        fprintf(stderr, "kq57: cannot use the terminal type \"%s\"\n", term ? term : "");
        exit(1);
    }
    const char *cup = tigetstr("cup");
    bool addressable = cup != nullptr && cup != reinterpret_cast<char *>(-1) && *cup != '\0' &&
                       tigetflag("hc") <= 0;
    del_curterm(cur_term);
    if (addressable) return;
    fprintf(stderr,
            "kq57: the terminal type \"%s\" cannot place the cursor, so the form cannot be "
            "shown; run kq57 in a terminal window (for example TERM=xterm-256color)\n",
            term ? term : "");
    exit(1);
}

// Without a UTF-8 locale only ASCII reaches the terminal intact; keep the frame readable.
wchar_t asciiGlyph(uint8_t code) {
    if (code >= 0x20 && code < 0x7F) return code;
    switch (code) {
    case 0x10:
    case 0x1A: return '>';
    case 0x11:
    case 0x1B: return '<';
    case 0x18:
    case 0x1E: return '^';
    case 0x19:
    case 0x1F: return 'v';
    case 0xB3:
    case 0xBA: return '|';
    case 0xC4: return '-';
    case 0xCD: return '=';
    case 0x00:
    case 0xFF: return ' ';
    default: break;
    }
    if (code >= 0xB4 && code <= 0xDA) return '+';
    if ((code >= 0xB0 && code <= 0xB2) || (code >= 0xDB && code <= 0xDF)) return '#';
    return '?';
}

void cursesLook(uint8_t attr, attr_t *look, short *pair) {
    int fg = attr & 0x0F;
    int bg = (attr >> 4) & 0x07;
    *look = A_NORMAL;
    *pair = 0;
    if (colourMode != 0) {
        short p = pairOfAttr[attr & 0x7F];
        if (p == 0 && nextPair < COLOR_PAIRS) {
            short f = kPcToCurses[fg & 7];
            if (colourMode == 16 && (fg & 8)) f = static_cast<short>(f + 8);
            init_pair(nextPair, f, kPcToCurses[bg]);
            p = pairOfAttr[attr & 0x7F] = nextPair++;
        }
        if (p != 0) {
            *pair = p;
            if (colourMode == 8 && (fg & 8)) *look |= A_BOLD;
            return;
        }
    }
    // Monochrome: coloured backgrounds (status line, current field) stand out in reverse.
    if (bg != 0) *look |= A_REVERSE;
    if (fg & 8) *look |= A_BOLD;
}

void refreshHoldingSignals() {
    sigset_t old;
    sigprocmask(SIG_BLOCK, &deferredSignals, &old);
    wrefresh(stdscr);
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

void drawNotice() {
    werase(stdscr);
    wattrset(stdscr, A_NORMAL);
    const char *text = "Please enlarge the terminal to 80 x 25";
    if (static_cast<int>(strlen(text)) > COLS) text = "Enlarge to 80x25";
    int length = static_cast<int>(strlen(text));
    int row = LINES / 2;
    mvwaddnstr(stdscr, row, length < COLS ? (COLS - length) / 2 : 0, text, COLS);
    char size[32];
    int n = snprintf(size, sizeof size, "(now %d x %d)", COLS, LINES);
    if (row + 1 < LINES && n <= COLS) mvwaddstr(stdscr, row + 1, (COLS - n) / 2, size);
    refreshHoldingSignals();
    noticeShown = true;
    shownColumn = -1;
}

void repaintAll() {
    werase(stdscr);
    clearok(curscr, TRUE);
    screenMarkAllDirty();
    shownColumn = -1;
    noticeShown = false;
}

void resumeAfterStop() {
    resumePending = 0;
    // Leaving and refreshing makes curses restore its modes and the alternate screen,
    // and paint every cell again.
    endwin();
    writeText(kKeyModesOn);
    repaintAll();
}

int clampTo(int value, int limit) {
    return value < 1 ? 1 : (value > limit ? limit : value);
}

void checkSize() {
    tooSmall = LINES < kScreenRows || COLS < kScreenColumns;
}

} // namespace

bool terminalActive() {
    return active;
}

bool terminalUtf8() {
    return utf8;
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
    repaintAll();
    if (tooSmall) drawNotice();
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
    signalsHoldable(&deferredSignals);
    signalsInstall(restoreOnSignal);
    signalsCatch(SIGTSTP, onStop, true);
    signalsCatch(SIGCONT, onContinue, false);
    signalsCatch(SIGWINCH, onResize, false);
    SCREEN *screen = newterm(nullptr, stdout, stdin);
    if (screen == nullptr) {
        fprintf(stderr, "kq57: cannot use the terminal type \"%s\"\n", term ? term : "");
        exit(1);
    }
    started = true;
    if (getenv("ESCDELAY") == nullptr) set_escdelay(25);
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

    const char *noColour = getenv("NO_COLOR");
    if (has_colors() && !(noColour != nullptr && noColour[0] != '\0')) {
        start_color();
        // Every cell has an explicit pair; pair 0 (the notice, columns beyond 80) keeps the
        // terminal's own colours, which also makes the reset after each update shorter.
        use_default_colors();
        colourMode = COLORS >= 16 ? 16 : 8;
    }
    utf8 = strcmp(nl_langinfo(CODESET), "UTF-8") == 0;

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
    repaintAll();
    if (tooSmall) drawNotice();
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

void conFlush() {
    if (!active) return;
    terminalCheckResize();
    if (resumePending) {
        resumeAfterStop();
        if (tooSmall) drawNotice();
    }
    if (tooSmall) {
        if (!noticeShown) drawNotice();
        return; // the rows stay dirty until the terminal is large enough again
    }
    bool changed = false;
    for (int r = 0; r < kScreenRows; ++r) {
        if (!screenRowDirty[r]) continue;
        screenRowDirty[r] = false;
        cchar_t cells[kScreenColumns];
        for (int c = 0; c < kScreenColumns; ++c) {
            const ScreenCell &cell = screenCells[r][c];
            wchar_t text[2] = {
                utf8 ? static_cast<wchar_t>(kCp437ToUnicode[cell.code]) : asciiGlyph(cell.code), 0};
            attr_t look;
            short pair;
            cursesLook(cell.attr, &look, &pair);
            setcchar(&cells[c], text, look, pair, nullptr);
        }
        mvwadd_wchnstr(stdscr, r, 0, cells, kScreenColumns);
        changed = true;
    }
    // After the last column of the last row the cursor may stand outside the screen.
    int column = clampTo(screenCursorColumn, kScreenColumns);
    int row = clampTo(screenCursorRow, kScreenRows);
    if (!changed && column == shownColumn && row == shownRow) return;
    wmove(stdscr, row - 1, column - 1);
    shownColumn = column;
    shownRow = row;
    refreshHoldingSignals();
}

void conBell() {
    if (!active) return;
    conFlush();
    beep();
}

void conCursorNormal() {
    if (active) curs_set(1);
}
