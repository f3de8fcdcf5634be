// The shared 80 x 25 screen buffer and the output half of the console.
#include "platform/screen_buffer.h"

#include <cstdarg>
#include <cstdio>

// Keeps the text screen as a grid of cells, each holding a character code and its attribute, plus
// a dirty flag for each row. Text output ends up in conPutChar, which stores the code with the
// current attribute at the cursor, flags the row and moves the cursor on. The cursor counts from 1
// and the arrays from 0, so cell access subtracts 1.
ScreenCell screenCells[kScreenRows][kScreenColumns];
bool screenRowDirty[kScreenRows];
int screenCursorColumn = 1;
int screenCursorRow = 1;
uint8_t screenAttr = 7;

static void fillScreen(uint8_t attr) {
    for (int r = 0; r < kScreenRows; r++) {
        for (int c = 0; c < kScreenColumns; c++) screenCells[r][c] = ScreenCell{' ', attr};
        screenRowDirty[r] = true;
    }
    screenCursorColumn = 1;
    screenCursorRow = 1;
}

void screenReset() {
    screenAttr = 7;
    fillScreen(7);
}

// The buffer is blank before anyone calls screenReset(), like a freshly booted text screen.
[[maybe_unused]] static const bool screenReady = (screenReset(), true);

void screenMarkAllDirty() {
    for (int r = 0; r < kScreenRows; r++) screenRowDirty[r] = true;
}

void conClearScreen() {
    fillScreen(screenAttr);
}

void conGotoXY(int col, int row) {
    // A position off the screen is ignored, not clamped. conPutChar indexes with the cursor
    // unchecked and relies on this.
    if (col < 1 || col > kScreenColumns || row < 1 || row > kScreenRows) return;
    screenCursorColumn = col;
    screenCursorRow = row;
}

void conSetAttr(uint8_t attr) {
    screenAttr = attr;
}
uint8_t conGetAttr() {
    return screenAttr;
}

void conPutChar(uint8_t code) {
    int r = screenCursorRow - 1;
    screenCells[r][screenCursorColumn - 1] = ScreenCell{code, screenAttr};
    screenRowDirty[r] = true;
    // Writing at column 80 of row 25 puts the cursor at column 1 of row 25, so the next character
    // overwrites the start of that row.
    if (++screenCursorColumn > kScreenColumns) {
        screenCursorColumn = 1;
        // The screen never scrolls: output behind the last cell stays on the last row.
        if (screenCursorRow < kScreenRows) screenCursorRow++;
    }
}

void conPutChars(const uint8_t *codes, int count) {
    for (int i = 0; i < count; i++) conPutChar(codes[i]);
}

void conPutString(const char *text) {
    for (; *text; text++) conPutChar(static_cast<uint8_t>(*text));
}

void conPrintf(const char *format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    // Text beyond 255 characters is cut off.
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    conPutString(text);
}

int conCursorColumn() {
    return screenCursorColumn;
}
int conCursorRow() {
    return screenCursorRow;
}

ScreenCell conCell(int col, int row) {
    if (col < 1 || col > kScreenColumns || row < 1 || row > kScreenRows) return ScreenCell{' ', 0};
    return screenCells[row - 1][col - 1];
}
