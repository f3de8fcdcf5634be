// Output of the console on curses. The program draws into the shared screen buffer;
// conFlush() copies the rows it marked dirty to the terminal, each cell as its code-page-437
// glyph in colours derived from its PC attribute, and writes nothing when nothing changed.
#define NCURSES_WIDECHAR 1
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/enlarge_notice.h"
#include "platform/real/terminal_internal.h"
#include "platform/screen_buffer.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <curses.h>
#include <langinfo.h>

namespace {

int colourMode = 0; // 0 monochrome, 8 or 16 colours
short pairOfAttr[128];
short nextPair = 1;
bool utf8 = true;

bool noticeShown = false;
int shownColumn = -1;
int shownRow = -1;

// PC colour number (blue = 1, green = 2, red = 4) to curses colour (red = 1, blue = 4).
constexpr short kPcToCurses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                  COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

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

int clampTo(int value, int limit) {
    return value < 1 ? 1 : (value > limit ? limit : value);
}

} // namespace

void terminalRenderStart() {
    const char *noColour = getenv("NO_COLOR");
    if (has_colors() && !(noColour != nullptr && noColour[0] != '\0')) {
        start_color();
        // Every cell has an explicit pair; pair 0 (the notice, columns beyond 80) keeps the
        // terminal's own colours, which also makes the reset after each update shorter.
        use_default_colors();
        colourMode = COLORS >= 16 ? 16 : 8;
    }
    utf8 = strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

bool terminalUtf8() {
    return utf8;
}

void terminalDrawNotice() {
    werase(stdscr);
    wattrset(stdscr, A_NORMAL);
    NoticeLine lines[kNoticeLines];
    int count = enlargeNoticeLines(COLS, LINES, lines);
    for (int i = 0; i < count; i++) mvwaddstr(stdscr, lines[i].row, lines[i].column, lines[i].text);
    terminalRefreshHoldingSignals();
    noticeShown = true;
    shownColumn = -1;
}

void terminalRepaintAll() {
    werase(stdscr);
    clearok(curscr, TRUE);
    screenMarkAllDirty();
    shownColumn = -1;
    noticeShown = false;
}

void conFlush() {
    if (!terminalActive()) return;
    terminalCheckResize();
    if (terminalResumeAfterStop() && terminalTooSmall()) terminalDrawNotice();
    if (terminalTooSmall()) {
        if (!noticeShown) terminalDrawNotice();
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
    terminalRefreshHoldingSignals();
}

void conBell() {
    if (!terminalActive()) return;
    conFlush();
    beep();
}

void conCursorNormal() {
    if (terminalActive()) curs_set(1);
}
