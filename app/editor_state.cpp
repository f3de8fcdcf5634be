/*
 * Defines the shared editor state: field 0, offset 0, passwords masked.
 */
#include "app/editor_state.h"

EditorState editorState = {0, 0, 0};
