// The console of programs that run without the form (kq57-prog) on Windows: the screen
// buffer is kept but shown nowhere, and there are no keys. The console the program runs in
// is left alone.
#include "platform/console.h"

#include "platform/clock.h"
#include "platform/win/signals_win.h"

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
// Ctrl-C, a closed console or a crash still give the COM ports back as they were found.
void consoleStart() {
    winSignalsInstall(nullptr);
}
void consoleEnd() {}
