// The console of programs that run without the form (kq57-prog): the screen buffer is kept
// but shown nowhere, and there are no keys. Linked instead of the terminal backend, so that
// such a program needs no curses and never touches the terminal it runs in.
#include "platform/console.h"

#include "platform/clock.h"
#include "platform/real/signals.h"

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
// An ending signal or a crash still gives the serial devices back as they were found.
void consoleStart() {
    signalsInstall(nullptr);
}
void consoleEnd() {}
