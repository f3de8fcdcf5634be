/*
 * Holds the shared editing position; currentField must be a valid FieldTable index before
 * gotoEditPosition runs.
 */
#include "image/editor_state.h"

#include "image/image.h"
#include "platform/console.h"

EditorState editorState = {0, 0, 0};

void gotoEditPosition() {
    const FieldDescriptor &f = FieldTable[editorState.currentField];
    conGotoXY(f.valueColumn + editorState.cursorOffset, f.row);
}
