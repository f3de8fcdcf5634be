// The whole program run: saved state in, main screen, editor, clean console out.
#include "app/editor.h"
#include "app/screen.h"
#include "platform/console.h"
#include "platform/port.h"
#include "state/state_file.h"

int programMain() {
    consoleStart();
    loadState();
    drawMainScreen();
    runEditor();
    conCursorNormal();
    consoleEnd();
    portsRelease();
    return 0;
}
