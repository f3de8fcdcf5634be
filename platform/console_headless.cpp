// The console of programs that run without the form (kq57-prog): the screen buffer is kept
// but shown nowhere, and there are no keys. Linked instead of the terminal or console
// backend, so that such a program never touches the terminal or console it runs in. Each
// system's headless file starts it (consoleStart).
#include "platform/console.h"

#include "platform/clock.h"

bool conKeyWaiting() {
    return false;
}

int conReadKey() {
    for (;;) clockSleepMicros(1000000); // nothing will ever be typed
}

bool conWaitKey(uint32_t maxMillis) {
    clockSleepMicros(static_cast<uint64_t>(maxMillis) * 1000);
    return false;
}

void conFlush() {}
void conBell() {}
void conCursorNormal() {}
void consoleEnd() {}
