// The screen buffer behind console.h, shared by both console backends. Output functions
// write here; the real backend copies dirty rows to the terminal in conFlush().
#pragma once
#include "platform/console.h"

extern ScreenCell screenCells[kScreenRows][kScreenColumns]; // [row - 1][column - 1]
extern bool screenRowDirty[kScreenRows];                    // set by output, cleared by backend
extern int screenCursorColumn;                              // 1-based
extern int screenCursorRow;
extern uint8_t screenAttr;
void screenReset(); // all cells blank in attribute 7, cursor (1, 1), attribute 7, all dirty
void screenMarkAllDirty();
