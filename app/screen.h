// The fixed main screen, the status line on row 22 and the port label in the frame.
#pragma once
#include <cstdint>

#include "link/status.h" // the status line and the port-problem row

extern int16_t frameLeft;       // 8
extern int16_t frameRight;      // 72
extern int16_t frameDivider;    // 39
extern int16_t frameBottom;     // set to 18 at start-up
extern int16_t fieldsPerColumn; // set to 10 at start-up

constexpr uint8_t kAttrValue = 3;
constexpr uint8_t kAttrExit = 7;
constexpr uint8_t kAttrFrame = 15;
constexpr uint8_t kAttrHighlight = 78;

void drawFrame();
void placeFields();
void drawLabels();
void drawTitleAndHelp();
void drawMainScreen(); // start-up steps 2..8: layout, clear, frame, fields, labels, texts, values
void showPortLabel();

int programMain(); // the whole program: load state, draw, run the editor, end
