// The editor main loop: the clock and date in the frame, and the key table.
#include "app/editor.h"

#include "app/commands.h"
#include "app/screen.h"
#include "image/display.h"
#include "image/edit.h"
#include "image/editor_state.h"
#include "image/image.h"
#include "link/serial_settings.h"
#include "link/uart.h"
#include "link/wait.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/pc.h"
#include "state/state_file.h"

namespace {

constexpr int kClockRow = 7;
constexpr int kClockOffset = 52; // columns right of the frame's left corner
constexpr uint8_t kFrameLine = 205;

constexpr int kKeyBackspace = 8;
constexpr int kKeyTab = 9;
constexpr int kKeyEsc = 27;
constexpr int kKeyPlus = 43;
constexpr int kKeyMinus = 45;
constexpr int kKeyEquals = 61;

bool quitRequested;
int lastShownSecond;

void showCurrentHighlighted() {
    conSetAttr(kAttrHighlight);
    showField(editorState.currentField);
}

// Returns true when the clock was drawn, that is when the second had changed.
bool showClock() {
    TimeOfDay now;
    clockTimeOfDay(&now);
    if (now.second == lastShownSecond) return false;
    lastShownSecond = now.second;
    conGotoXY(kFrameLeft + kClockOffset, kClockRow);
    if (now.second % 6 != 0) {
        conPutChar(kFrameLine);
        conPrintf("[%2d:%02d:%02d]", now.hour, now.minute, now.second);
        conPutChar(kFrameLine);
    } else {
        CalendarDate today;
        clockDate(&today);
        conPrintf("[%4d-%02d-%02d]", today.year, today.month, today.day);
    }
    return true;
}

bool idlePass() {
    conSetAttr(kAttrFrame);
    bool drawn = showClock();
    conSetAttr(kAttrHighlight);
    gotoEditPosition();
    return drawn;
}

// Sleeps until a key arrives or the clock's second changes, so the clock is redrawn in
// its second without keeping the processor busy.
void idleUntilKey() {
    bool waitedForSecond = false;
    for (;;) {
        bool drawn = idlePass();
        if (conKeyWaiting()) return;
        conFlush();
        uint32_t wait = clockMillisToNextSecond();
        // The seconds field moves with the timer tick; if the wait for it ended a little
        // before the tick that carries the new second, look again at the next tick.
        if (waitedForSecond && !drawn) {
            uint32_t tick = (clockMicrosToNextTick() + 999) / 1000;
            if (tick < wait) wait = tick;
        }
        waitedForSecond = true;
        conWaitKey(wait > 0 ? wait : 1);
    }
}

void moveToField(int field) {
    unhighlightField();
    editorState.currentField = static_cast<int16_t>(field);
    editorState.cursorOffset = 0;
    showCurrentHighlighted();
}

void revealPasswords() {
    editorState.revealSecrets ^= 1;
    showAllFields();
    showCurrentHighlighted();
    waitSeconds(1);
    editorState.revealSecrets ^= 1;
    showAllFields();
    showCurrentHighlighted();
}

void switchPort() {
    serialSettings.port = serialSettings.port == 1 ? 2 : 1;
    saveSettings();
    showPortLabel();
    clearReportRow(); // the last port's problem and the last command's outcome are past
}

void handleExtendedKey(int scan) {
    switch (scan) {
    case kScanF1: switchPort(); break;
    case kScanF2: readFromPager(); break;
    case kScanF3: writeToPager(); break;
    case kScanUp:
        moveToField(editorState.currentField == 0 ? kFieldCount - 1 : editorState.currentField - 1);
        break;
    case kScanDown:
        moveToField(editorState.currentField == kFieldCount - 1 ? 0 : editorState.currentField + 1);
        break;
    case kScanPgUp: stepOption(StepUp); break;
    case kScanPgDn: stepOption(StepDown); break;
    case kScanLeft:
        if (editorState.cursorOffset > 0) editorState.cursorOffset--;
        gotoEditPosition();
        break;
    case kScanRight:
        if (editorState.cursorOffset < FieldTable[editorState.currentField].displayWidth - 1)
            editorState.cursorOffset++;
        gotoEditPosition();
        break;
    default: break;
    }
}

void handleKey(int code) {
    switch (code) {
    case kKeyEsc:
        quitRequested = true;
        conSetAttr(kAttrExit);
        conClearScreen();
        break;
    case kKeyTab: moveToField(fieldBeside(editorState.currentField)); break;
    case kKeyBackspace: revealPasswords(); break;
    case kKeyPlus:
    case kKeyEquals: stepCounter(StepUp); break;
    case kKeyMinus: stepCounter(StepDown); break;
    default: typeIntoField(code); break;
    }
}

} // namespace

// The layout of app/screen.cpp is reset here too: it is drawMainScreen's to set.
void appReset() {
    quitRequested = false;
    lastShownSecond = 0;
    frameBottom = 0;
    fieldsPerColumn = 0;
}

void editorEnter() {
    quitRequested = false;
    lastShownSecond = -1;
    showPortLabel();
    editorState.currentField = 0;
    showCurrentHighlighted();
    pulseDtr();
}

bool editorStep() {
    idleUntilKey();
    conSetAttr(kAttrHighlight);
    gotoEditPosition();
    int code = conReadKey();
    if (code == 0)
        handleExtendedKey(conReadKey());
    else
        handleKey(code);
    return !quitRequested;
}

void runEditor() {
    editorEnter();
    while (editorStep()) {
    }
}
