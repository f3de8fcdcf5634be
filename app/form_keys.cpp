// What each key of the form does and what the help texts say about it.
#include "app/form_keys.h"

#include "app/commands.h"
#include "app/screen.h"
#include "image/display.h"
#include "image/edit.h"
#include "image/editor_state.h"
#include "image/image.h"
#include "link/serial_settings.h"
#include "link/wait.h"
#include "platform/console.h"
#include "platform/pc.h"
#include "state/state_file.h"

namespace {

void showCurrentHighlighted() {
    conSetAttr(kAttrHighlight);
    showField(editorState.currentField);
}

void moveToField(int field) {
    unhighlightField();
    editorState.currentField = static_cast<int16_t>(field);
    editorState.cursorOffset = 0;
    showCurrentHighlighted();
}

FormKeyOutcome cursorLeft() {
    if (editorState.cursorOffset > 0) editorState.cursorOffset--;
    gotoEditPosition();
    return kFormGoesOn;
}

FormKeyOutcome cursorRight() {
    if (editorState.cursorOffset < FieldTable[editorState.currentField].displayWidth - 1)
        editorState.cursorOffset++;
    gotoEditPosition();
    return kFormGoesOn;
}

FormKeyOutcome previousField() {
    moveToField(editorState.currentField == 0 ? kFieldCount - 1 : editorState.currentField - 1);
    return kFormGoesOn;
}

FormKeyOutcome nextField() {
    moveToField(editorState.currentField == kFieldCount - 1 ? 0 : editorState.currentField + 1);
    return kFormGoesOn;
}

FormKeyOutcome otherColumn() {
    moveToField(fieldBeside(editorState.currentField));
    return kFormGoesOn;
}

FormKeyOutcome optionUp() {
    stepOption(StepUp);
    return kFormGoesOn;
}

FormKeyOutcome optionDown() {
    stepOption(StepDown);
    return kFormGoesOn;
}

FormKeyOutcome countUp() {
    stepCounter(StepUp);
    return kFormGoesOn;
}

FormKeyOutcome countDown() {
    stepCounter(StepDown);
    return kFormGoesOn;
}

FormKeyOutcome quit() {
    conSetAttr(kAttrExit);
    conClearScreen();
    return kFormQuits;
}

FormKeyOutcome switchPort() {
    serialSettings.port = serialSettings.port == 1 ? 2 : 1;
    saveSettings();
    showPortLabel();
    clearReportRow(); // the last port's problem and the last command's outcome are past
    return kFormGoesOn;
}

FormKeyOutcome readPager() {
    readFromPager();
    return kFormGoesOn;
}

FormKeyOutcome writePager() {
    writeToPager();
    return kFormGoesOn;
}

FormKeyOutcome revealPasswords() {
    editorState.revealSecrets ^= 1;
    showAllFields();
    showCurrentHighlighted();
    waitSeconds(1);
    editorState.revealSecrets ^= 1;
    showAllFields();
    showCurrentHighlighted();
    return kFormGoesOn;
}

constexpr const char *kMoveInField = "move inside the field";
constexpr const char *kStepField = "previous / next field (the left column goes on in the right)";
constexpr const char *kStepOption = "step an option (also enables/disables an address)";
constexpr const char *kCount = "count a receive address up (+, =) or down (-), 0 .. 2097151";

} // namespace

// In the order of the help rows: the pieces of a row, put one after the other, are its text.
const FormKey kFormKeys[] = {
    {.name = "Left",
     .code = kKeyExtended,
     .scan = kScanLeft,
     .action = cursorLeft,
     .helpRow = kHelpRowMoves,
     .helpText = "\x11",
     .help = kMoveInField},
    {.name = "Right",
     .code = kKeyExtended,
     .scan = kScanRight,
     .action = cursorRight,
     .helpRow = kHelpRowMoves,
     .helpText = "\x10",
     .help = kMoveInField},
    {.name = "Up",
     .code = kKeyExtended,
     .scan = kScanUp,
     .action = previousField,
     .helpRow = kHelpRowMoves,
     .helpText = "\x18",
     .help = kStepField},
    {.name = "Down",
     .code = kKeyExtended,
     .scan = kScanDown,
     .action = nextField,
     .helpRow = kHelpRowMoves,
     .helpText = "\x19",
     .help = kStepField},
    {.name = "Tab",
     .code = kKeyTab,
     .scan = 0,
     .action = otherColumn,
     .helpRow = kHelpRowMoves,
     .helpText = "Tab:cursor",
     .help = "the field on the same row in the other column"},
    {.name = "PgUp",
     .code = kKeyExtended,
     .scan = kScanPgUp,
     .action = optionUp,
     .helpRow = kHelpRowMoves,
     .helpText = " | [PgUp/",
     .help = kStepOption},
    {.name = "PgDn",
     .code = kKeyExtended,
     .scan = kScanPgDn,
     .action = optionDown,
     .helpRow = kHelpRowMoves,
     .helpText = "PgDn/",
     .help = kStepOption},
    {.name = "+",
     .code = '+',
     .scan = 0,
     .action = countUp,
     .helpRow = kHelpRowMoves,
     .helpText = "+/",
     .help = kCount},
    {.name = "=",
     .code = '=',
     .scan = 0,
     .action = countUp,
     .helpRow = kNotOnHelpRow,
     .helpText = "",
     .help = kCount},
    {.name = "-",
     .code = '-',
     .scan = 0,
     .action = countDown,
     .helpRow = kHelpRowMoves,
     .helpText = "-:option]",
     .help = kCount},
    {.name = "Esc",
     .code = kKeyEsc,
     .scan = 0,
     .action = quit,
     .helpRow = kHelpRowMoves,
     .helpText = " | Esc: quit",
     .help = "quit; edits not written with F3 are not kept"},
    {.name = "F1",
     .code = kKeyExtended,
     .scan = kScanF1,
     .action = switchPort,
     .helpRow = kHelpRowCommands,
     .helpText = "F1:Select Port",
     .help = "switch between COM1 and COM2 (remembered in the state file)"},
    {.name = "F2",
     .code = kKeyExtended,
     .scan = kScanF2,
     .action = readPager,
     .helpRow = kHelpRowCommands,
     .helpText = " | F2:Read from PAGER",
     .help = "read the pager into the form"},
    {.name = "F3",
     .code = kKeyExtended,
     .scan = kScanF3,
     .action = writePager,
     .helpRow = kHelpRowCommands,
     .helpText = " | F3:Write to PAGER ",
     .help = "write the form into the pager and verify it; saves the state file"},
    {.name = "Backspace",
     .code = kKeyBackspace,
     .scan = 0,
     .action = revealPasswords,
     .helpRow = kNotOnHelpRow,
     .helpText = "",
     .help = "show both passwords for one second"},
};
const int kFormKeyCount = sizeof kFormKeys / sizeof kFormKeys[0];

const FormKey *findFormKey(int code, int scan) {
    for (const FormKey &key : kFormKeys)
        if (key.code == code && (code != kKeyExtended || key.scan == scan)) return &key;
    return nullptr;
}
