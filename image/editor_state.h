// Where the user is in the form: the current field, the cursor in it, and whether the two
// passwords show in clear. Written by the editor loop and the editing rules, read by the
// field display.
#pragma once
#include <cstdint>

struct EditorState {
    int16_t currentField;  // 0 .. kFieldCount - 1
    int16_t cursorOffset;  // 0 .. displayWidth - 1 of the current field
    int16_t revealSecrets; // 1 while the two passwords are shown in clear
};

extern EditorState editorState;

// The cursor to the edit position: column valueColumn + cursorOffset on the current field's row.
void gotoEditPosition();
