#pragma once
void runEditor();

// runEditor in two steps, so that tests can look at the screen between keys:
// editorEnter draws the port label, highlights field 0 and pulses DTR; editorStep runs
// idle passes until a key is waiting, handles that key and returns false after Esc.
void editorEnter();
bool editorStep();

// Program-start conditions of the room: no quit asked for, no clock shown, no layout yet.
void appReset();
