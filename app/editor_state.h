#pragma once
#include <cstdint>

struct EditorState {
    int16_t currentField;  // 0..19
    int16_t cursorOffset;  // 0 .. displayWidth - 1 of the current field
    int16_t revealSecrets; // 1 while the two passwords are shown in clear
};

extern EditorState editorState;
