// The whole program run: saved state in, main screen, editor, clean console out.
#include "app/editor.h"
#include "app/screen.h"
#include "platform/console.h"
#include "platform/port.h"
#include "state/state_file.h"

namespace {

// Before a fatal state-file report: the cleared screen, then the terminal and the serial
// devices given back, so that the report lands in the user's restored shell.
void leaveForFatalReport() {
    conSetAttr(kAttrExit);
    conClearScreen();
    consoleEnd();
    portsRelease();
}

} // namespace

int programMain() {
    setFatalCleanup(leaveForFatalReport);
    consoleStart();
    loadState();
    drawMainScreen();
    runEditor();
    conCursorNormal();
    consoleEnd();
    portsRelease();
    return 0;
}
