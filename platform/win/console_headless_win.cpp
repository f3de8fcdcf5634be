// The start of the headless console (platform/console_headless.cpp) on Windows: the console
// the program runs in is left alone.
#include "platform/console.h"

#include "platform/win/signals_win.h"

// Ctrl-C, a closed console or a crash still give the COM ports back as they were found.
void consoleStart() {
    winSignalsInstall(nullptr);
}
