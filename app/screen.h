// The fixed main screen and the port label in the frame. The status line and the report row
// are link/status.h's; it is included for the commands that show them.
#pragma once
#include <cstdint>

#include "image/field_table.h"
#include "link/status.h" // the status line and the port-problem row
#include "platform/pc.h"

constexpr int kFrameLeft = 8; // the frame's columns
constexpr int kFrameRight = 72;
constexpr int kFrameDivider = 39; // between the two columns of fields
extern int16_t frameBottom;       // set to 18 by drawMainScreen
// The form's layout: the first half of the fields in the left column, the rest on the same
// rows in the right one.
constexpr int kFieldsPerColumn = kFieldCount / 2;
extern int16_t fieldsPerColumn; // set to kFieldsPerColumn by drawMainScreen

void drawFrame();
void placeFields();
// The field on the same row in the other column (Tab); the field itself when that row of the
// other column is empty.
int fieldBeside(int field);
void drawLabels();
void drawTitleAndHelp();
// The whole form at start-up: layout, cleared screen, frame, field positions, labels, title
// and help texts, all values.
void drawMainScreen();
void showPortLabel();

int programMain(); // the whole program: load state, draw, run the editor, end
