// Text console: an 80 x 25 screen of code-page-437 cells with PC colour attributes.
// The screen lives in a shared buffer (screen.cpp); the real terminal backend shows it
// with ncursesw, the simulated one keeps it for tests to inspect.
#pragma once
#include <cstdint>

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;

// Output. Positions are (column, row), 1-based.
void conClearScreen();            // every cell a blank in the current attribute, cursor to (1, 1)
void conGotoXY(int col, int row); // a position outside 80 x 25 is ignored
void conSetAttr(uint8_t attr);
uint8_t conGetAttr();
void conPutChar(uint8_t code); // at the cursor in the current attribute; cursor moves on,
                               // wrapping from column 80 to column 1 of the next row
void conPutChars(const uint8_t *codes, int count);
void conPutString(const char *text);
void conPrintf(const char *format, ...) __attribute__((format(printf, 1, 2)));
void conBell();
void conCursorNormal();
int conCursorColumn();
int conCursorRow();

// Shadow buffer access (used by the terminal backend and by tests).
struct ScreenCell {
    uint8_t code;
    uint8_t attr;
};
ScreenCell conCell(int col, int row);

// Input. Extended keys arrive as 0 followed by their PC scan code.
bool conKeyWaiting();                // whether a key code can be read at once
int conReadKey();                    // waits for the next key code, 0..255
bool conWaitKey(uint32_t maxMillis); // waits until a key is waiting or the time has passed;
                                     // whether a key is waiting
void conFlush();                     // brings the terminal up to date with the buffer

// Terminal lifetime. consoleStart() before any output; consoleEnd() restores the user's
// terminal and is safe to call twice.
void consoleStart();
void consoleEnd();

// Between these two, the signals that end or stop the program (Ctrl-C, Ctrl-\, Ctrl-Z,
// SIGTERM, SIGHUP ...) are held and take effect at the release, so that what runs in between
// (a transfer to the pager) always finishes. Pairs nest. The real platform holds them the same
// way under either console (platform/real/signals.cpp).
void conHoldSignals();
void conReleaseSignals();
// The ending signal that came during the hold and will take effect at the release; 0 if none.
int conHeldSignal();
// Its name for a message: "SIGINT" (on Windows the console's event, "Ctrl-C").
const char *conSignalName(int signal);
// Whether the program will be ended shortly whatever it does, so that a session under the
// hold cannot run to its end: on Windows the console's close, log-off and shutdown, after
// which the system ends the program within seconds. Never on Linux.
bool conEndingSoon();
