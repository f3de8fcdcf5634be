// The form's keys, one row each: the editor loop's dispatch, the help rows of the main screen
// and kq57 --help all read this table.
#pragma once

enum FormKeyOutcome { kFormGoesOn, kFormQuits };

// Which help row of the main screen shows a key.
enum HelpRow { kNotOnHelpRow, kHelpRowMoves, kHelpRowCommands };

struct FormKey {
    const char *name; // as the help texts call it
    int code;         // the key code; kKeyExtended for an extended key
    int scan;         // the extended key's scan code
    FormKeyOutcome (*action)();
    HelpRow helpRow;
    const char *helpText; // the key's piece of its help row, separators included
    const char *help;     // what --help says; neighbouring rows with the same text share a line
};

// The highlight rule: after every key but Esc the current field shows its value in
// kAttrHighlight, and only that field (outside Backspace's second). An action that moves to
// another field takes the highlight from the old one (unhighlightField) and shows the new one
// highlighted; one that redraws the values (showAllFields) shows the current field again in
// kAttrHighlight afterwards. A new row's action keeps the rule as well; the test over every
// row is FormKeys.EveryKeyLeavesTheCurrentFieldHighlighted, and the editor fuzz target checks
// it after each key.
extern const FormKey kFormKeys[];
extern const int kFormKeyCount;

// The row of a key (scan only counts after kKeyExtended), or nullptr: an extended key that no
// row names does nothing, any other key code is typed into the current field.
const FormKey *findFormKey(int code, int scan);
