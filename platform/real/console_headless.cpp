// The start of the headless console (platform/console_headless.cpp) on Linux: it needs no
// curses, and leaves the terminal alone.
#include "platform/console.h"

#include "platform/real/signals.h"

// An ending signal or a crash still gives the serial devices back as they were found.
void consoleStart() {
    signalsInstall(nullptr);
}
