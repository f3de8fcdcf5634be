// The editor main loop: the clock and date in the frame, and each key to its row of the key
// table (app/form_keys.cpp).
#include "app/editor.h"

#include "app/form_keys.h"
#include "app/screen.h"
#include "image/display.h"
#include "image/edit.h"
#include "image/editor_state.h"
#include "image/image.h"
#include "link/uart.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/pc.h"

namespace {

constexpr int kClockRow = 7;
constexpr int kClockOffset = 52; // columns right of the frame's left corner
constexpr uint8_t kFrameLine = 205;

bool quitRequested;
int lastShownSecond;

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
    conSetAttr(kAttrHighlight);
    showField(editorState.currentField);
    pulseDtr();
}

bool editorStep() {
    idleUntilKey();
    conSetAttr(kAttrHighlight);
    gotoEditPosition();
    int code = conReadKey();
    int scan = code == kKeyExtended ? conReadKey() : 0;
    const FormKey *key = findFormKey(code, scan);
    if (key != nullptr) {
        if (key->action() == kFormQuits) quitRequested = true;
    } else if (code != kKeyExtended) {
        typeIntoField(code);
    }
    return !quitRequested;
}

void runEditor() {
    editorEnter();
    while (editorStep()) {
    }
}
