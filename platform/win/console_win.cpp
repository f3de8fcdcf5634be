// The form's console on Windows: a screen buffer of its own, shown while the program runs,
// with the cells written as the PC's text screen has them (attribute byte, code page 437
// glyph), and the keys read as input records.
#include "platform/console.h"

#include <cstdio>
#include <cstdlib>
#include <windows.h>

#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/enlarge_notice.h"
#include "platform/pc.h"
#include "platform/screen_buffer.h"
#include "platform/win/key_records_win.h"
#include "platform/win/port_wait_win.h"
#include "platform/win/signals_win.h"

namespace {

constexpr uint8_t kEsc = 27;
constexpr WORD kNoticeAttr = kAttrExit;
constexpr DWORD kNormalCursorPercent = 25; // the PC's underline cursor
constexpr DWORD kBellHertz = 800;          // a short tone, as the PC's speaker gives
constexpr DWORD kBellMillis = 100;
constexpr int kTitleSize = 512;
constexpr int kKeyQueueSize = 64;
constexpr int kRecordsPerRead = 16;
// How often a flush looks at the window's size: the console tells a resize as an input record,
// which nobody reads during a transfer, and asking it costs a round trip to the console's
// host (a quarter of a millisecond under Wine), too much for every flush.
constexpr uint64_t kSizeLookMicros = 250000;

// What the user's console had when the form took it over.
struct UserConsole {
    HANDLE output; // the screen buffer that was active
    DWORD inputMode, outputMode;
    bool inputModeKnown, outputModeKnown;
    UINT inputCodePage, outputCodePage;
    CONSOLE_CURSOR_INFO cursor;
    bool cursorKnown;
    wchar_t title[kTitleSize];
    bool titleKnown;
};

UserConsole user;
HANDLE input = INVALID_HANDLE_VALUE;
HANDLE form = INVALID_HANDLE_VALUE; // the form's own screen buffer
volatile LONG active = 0;
int windowColumns = kScreenColumns, windowRows = kScreenRows;
bool tooSmall = false;
uint64_t sizeLookedAt = 0; // clockMicros
bool noticeShown = false;
int shownColumn = -1, shownRow = -1;

uint8_t keyQueue[kKeyQueueSize];
int queueHead = 0, queueCount = 0;

bool queueHasRoom() {
    return queueCount + 2 <= kKeyQueueSize;
}

void push(const uint8_t *codes, int count) {
    for (int i = 0; i < count; i++) keyQueue[(queueHead + queueCount++) % kKeyQueueSize] = codes[i];
}

int pop() {
    int code = keyQueue[queueHead];
    queueHead = (queueHead + 1) % kKeyQueueSize;
    queueCount--;
    return code;
}

// The whole buffer blank in attr: what is outside the form, and the notice's background.
void clearBuffer(WORD attr) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(form, &info)) return;
    DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    DWORD done;
    FillConsoleOutputCharacterW(form, L' ', cells, COORD{0, 0}, &done);
    FillConsoleOutputAttribute(form, attr, cells, COORD{0, 0}, &done);
}

// The buffer as large as the window, so that nothing scrolls, and whether the form fits.
void takeWindowSize() {
    sizeLookedAt = clockMicros();
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(form, &info)) return;
    int columns = info.srWindow.Right - info.srWindow.Left + 1;
    int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    if (info.dwSize.X != columns || info.dwSize.Y != rows || info.srWindow.Left != 0 ||
        info.srWindow.Top != 0) {
        SMALL_RECT window = {0, 0, static_cast<SHORT>(columns - 1), static_cast<SHORT>(rows - 1)};
        SetConsoleWindowInfo(form, TRUE, &window);
        SetConsoleScreenBufferSize(form,
                                   COORD{static_cast<SHORT>(columns), static_cast<SHORT>(rows)});
    }
    windowColumns = columns;
    windowRows = rows;
    tooSmall = columns < kScreenColumns || rows < kScreenRows;
}

void drawNotice() {
    clearBuffer(kNoticeAttr);
    NoticeLine lines[kNoticeLines];
    int count = enlargeNoticeLines(windowColumns, windowRows, lines);
    for (int i = 0; i < count; i++) {
        wchar_t text[kNoticeTextSize]; // ASCII only
        DWORD length = 0;
        for (; lines[i].text[length]; length++) text[length] = lines[i].text[length];
        DWORD done;
        WriteConsoleOutputCharacterW(
            form, text, length,
            COORD{static_cast<SHORT>(lines[i].column), static_cast<SHORT>(lines[i].row)}, &done);
    }
    noticeShown = true;
    shownColumn = -1;
}

void repaintAll() {
    clearBuffer(kAttrExit);
    screenMarkAllDirty();
    shownColumn = -1;
    noticeShown = false;
}

// A new window size: the form again, or the notice in its place.
void checkResize() {
    int columns = windowColumns, rows = windowRows;
    bool wasTooSmall = tooSmall;
    takeWindowSize();
    if (columns == windowColumns && rows == windowRows) return;
    // Keys typed before the notice came would act on a form that cannot be seen.
    if (tooSmall && !wasTooSmall) queueCount = 0;
    repaintAll();
    if (tooSmall) drawNotice();
}

void restoreUserConsole() {
    if (InterlockedExchange(&active, 0) == 0) return;
    if (user.inputModeKnown) SetConsoleMode(input, user.inputMode);
    if (user.outputModeKnown) SetConsoleMode(user.output, user.outputMode);
    if (user.cursorKnown) SetConsoleCursorInfo(user.output, &user.cursor);
    SetConsoleCP(user.inputCodePage);
    SetConsoleOutputCP(user.outputCodePage);
    if (user.titleKnown) SetConsoleTitleW(user.title);
    SetConsoleActiveScreenBuffer(user.output);
}

// Takes every waiting record in, as far as the key queue has room.
void pumpInput() {
    if (!active) return;
    for (;;) {
        DWORD waiting = 0;
        if (!GetNumberOfConsoleInputEvents(input, &waiting) || waiting == 0) return;
        if (!queueHasRoom()) return;
        INPUT_RECORD records[kRecordsPerRead];
        DWORD wanted = static_cast<DWORD>((kKeyQueueSize - queueCount) / 2);
        if (wanted > kRecordsPerRead) wanted = kRecordsPerRead;
        DWORD n = 0;
        if (!ReadConsoleInputW(input, records, wanted, &n) || n == 0) return;
        for (DWORD i = 0; i < n; i++) {
            const INPUT_RECORD &r = records[i];
            if (r.EventType == WINDOW_BUFFER_SIZE_EVENT) {
                checkResize();
                continue;
            }
            if (r.EventType != KEY_EVENT) continue;
            uint8_t codes[2];
            int count = pcKeysFromKeyRecord(r.Event.KeyEvent, codes);
            if (count == 0) continue;
            // Behind the enlarge notice the form cannot be seen: no key may act on it unseen,
            // except Esc, which leaves.
            if (tooSmall && !(count == 1 && codes[0] == kEsc)) continue;
            for (WORD k = 0; k < r.Event.KeyEvent.wRepeatCount && queueHasRoom(); k++)
                push(codes, count);
        }
    }
}

// Blocks until the console has input, the port may have a byte, or millis have passed.
// A port that signals is left out of the waits after it for the rest of the caller's wait.
void waitForInput(DWORD millis, bool *watchPort) {
    HANDLE handles[2] = {input, *watchPort ? winPortWaitHandle() : nullptr};
    DWORD count = handles[1] ? 2 : 1;
    DWORD result = WaitForMultipleObjects(count, handles, FALSE, millis);
    if (result == WAIT_OBJECT_0 + 1) *watchPort = false;
}

} // namespace

void conFlush() {
    if (!active) return;
    if (clockMicros() - sizeLookedAt >= kSizeLookMicros) checkResize();
    if (tooSmall) {
        if (!noticeShown) drawNotice();
        return; // the rows stay dirty until the window is large enough again
    }
    // Each run of dirty rows in one write.
    for (int r = 0; r < kScreenRows;) {
        if (!screenRowDirty[r]) {
            r++;
            continue;
        }
        int first = r;
        CHAR_INFO cells[kScreenRows * kScreenColumns];
        for (; r < kScreenRows && screenRowDirty[r]; r++) {
            screenRowDirty[r] = false;
            for (int c = 0; c < kScreenColumns; c++) {
                const ScreenCell &cell = screenCells[r][c];
                CHAR_INFO &out = cells[(r - first) * kScreenColumns + c];
                out.Char.UnicodeChar = static_cast<WCHAR>(kCp437ToUnicode[cell.code]);
                out.Attributes = cell.attr;
            }
        }
        SMALL_RECT area = {0, static_cast<SHORT>(first), kScreenColumns - 1,
                           static_cast<SHORT>(r - 1)};
        WriteConsoleOutputW(form, cells, COORD{kScreenColumns, static_cast<SHORT>(r - first)},
                            COORD{0, 0}, &area);
    }
    // After the last column of the last row the cursor may stand outside the screen.
    int column = screenCursorColumn < 1                ? 1
                 : screenCursorColumn > kScreenColumns ? kScreenColumns
                                                       : screenCursorColumn;
    int row = screenCursorRow < 1             ? 1
              : screenCursorRow > kScreenRows ? kScreenRows
                                              : screenCursorRow;
    if (column == shownColumn && row == shownRow) return;
    SetConsoleCursorPosition(form,
                             COORD{static_cast<SHORT>(column - 1), static_cast<SHORT>(row - 1)});
    shownColumn = column;
    shownRow = row;
}

void conBell() {
    if (!active) return;
    conFlush();
    // A BEL written to the console sounds in some consoles only (Wine's passes none on);
    // Beep sounds in all of them, and reaches the terminal under Wine as a BEL.
    Beep(kBellHertz, kBellMillis);
}

void conCursorNormal() {
    if (!active) return;
    CONSOLE_CURSOR_INFO cursor = {kNormalCursorPercent, TRUE};
    SetConsoleCursorInfo(form, &cursor);
}

bool conKeyWaiting() {
    conFlush();
    pumpInput();
    return queueCount > 0;
}

int conReadKey() {
    if (queueCount == 0) conFlush();
    bool watchPort = true;
    for (;;) {
        pumpInput();
        if (queueCount > 0) return pop();
        waitForInput(INFINITE, &watchPort);
    }
}

bool conWaitKey(uint32_t maxMillis) {
    conFlush();
    ULONGLONG deadline = GetTickCount64() + maxMillis;
    bool watchPort = true;
    for (;;) {
        pumpInput();
        if (queueCount > 0) return true;
        ULONGLONG now = GetTickCount64();
        if (now >= deadline) return false;
        waitForInput(static_cast<DWORD>(deadline - now), &watchPort);
    }
}

void consoleStart() {
    if (active) return;
    input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, 0, nullptr);
    user.output =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (input == INVALID_HANDLE_VALUE || user.output == INVALID_HANDLE_VALUE) {
        fputs("kq57: it must run in a console window (cmd, PowerShell or Windows Terminal)\n",
              stderr);
        exit(1);
    }
    user.inputModeKnown = GetConsoleMode(input, &user.inputMode) != 0;
    user.outputModeKnown = GetConsoleMode(user.output, &user.outputMode) != 0;
    user.cursorKnown = GetConsoleCursorInfo(user.output, &user.cursor) != 0;
    user.inputCodePage = GetConsoleCP();
    user.outputCodePage = GetConsoleOutputCP();
    user.titleKnown = GetConsoleTitleW(user.title, kTitleSize) != 0;

    form =
        CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (form == INVALID_HANDLE_VALUE) {
        fputs("kq57: the console refused a screen buffer for the form\n", stderr);
        exit(1);
    }
    // The control events end the program by the hook below; no quick-edit selection may
    // stop the program's output while the user holds the mouse.
    winSignalsInstall(restoreUserConsole);
    SetConsoleMode(input, ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS);
    SetConsoleTitleW(L"kq57");
    SetConsoleActiveScreenBuffer(form);
    InterlockedExchange(&active, 1);
    FlushConsoleInputBuffer(input); // keys typed before the form was there
    takeWindowSize();
    repaintAll();
    if (tooSmall) drawNotice();
}

void consoleEnd() {
    restoreUserConsole();
}
