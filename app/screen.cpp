// The fixed main screen: frame, title, help lines, labels, the port label and the status
// line on row 22.
#include "app/screen.h"

#include "app/form_keys.h"

#include "image/display.h"
#include "image/image.h"
#include "link/serial_settings.h"
#include "platform/console.h"

// Both stay 0 until drawMainScreen sets them; drawFrame and drawLabels read them, so neither gives
// the right layout before that.
int16_t frameBottom = 0;
int16_t fieldsPerColumn = 0;

namespace {

constexpr int kFrameTop = 7;
constexpr int kFirstFieldRow = 8;
constexpr int kLeftColonColumn = 23;
constexpr int kRightColonColumn = 60;
// Values start two columns right of their colon, which leaves one blank between them.
constexpr int kLeftValueColumn = 25;
constexpr int kRightValueColumn = 62;

// Box-drawing codes of code page 437, double-line style.
constexpr uint8_t kTopLeft = 201;
constexpr uint8_t kTopRight = 187;
constexpr uint8_t kBottomLeft = 200;
constexpr uint8_t kBottomRight = 188;
constexpr uint8_t kHorizontal = 205;
constexpr uint8_t kVertical = 186;
constexpr uint8_t kTeeDown = 203;
constexpr uint8_t kTeeUp = 202;

constexpr const char *kVersionText = "V2.4F";

void putAt(int col, int row, uint8_t code) {
    conGotoXY(col, row);
    conPutChar(code);
}

// Fills columns 9 to 71, the divider's column included, and leaves the corners alone.
void horizontalRun(int row) {
    conGotoXY(kFrameLeft + 1, row);
    for (int col = kFrameLeft + 1; col <= kFrameRight - 1; col++) conPutChar(kHorizontal);
}

// Takes both bounds as inclusive and reads positions from FieldTable, so placeFields must have
// run.
void drawLabelRange(int first, int last, int colonColumn) {
    for (int i = first; i <= last; i++) {
        const FieldDescriptor &f = FieldTable[i];
        conGotoXY(f.labelColumn, f.row);
        conPutString(f.name);
        conGotoXY(colonColumn, f.row);
        conPutChar(':');
    }
}

// A help row is the pieces of its keys, in the order of the key table.
void drawHelpRow(HelpRow helpRow, int col, int row) {
    conGotoXY(col, row);
    for (int i = 0; i < kFormKeyCount; i++)
        if (kFormKeys[i].helpRow == helpRow) conPutString(kFormKeys[i].helpText);
}

} // namespace

void drawFrame() {
    conSetAttr(kAttrFrame);
    putAt(kFrameLeft, kFrameTop, kTopLeft);
    putAt(kFrameLeft, frameBottom, kBottomLeft);
    putAt(kFrameRight, kFrameTop, kTopRight);
    putAt(kFrameRight, frameBottom, kBottomRight);
    horizontalRun(kFrameTop);
    for (int row = kFirstFieldRow; row <= frameBottom - 1; row++) {
        putAt(kFrameLeft, row, kVertical);
        putAt(kFrameDivider, row, kVertical);
        putAt(kFrameRight, row, kVertical);
    }
    horizontalRun(frameBottom);
    // The tees come last because horizontalRun has just written plain line over column 39 in both
    // borders.
    putAt(kFrameDivider, kFrameTop, kTeeDown);
    putAt(kFrameDivider, frameBottom, kTeeUp);
}

// Writes the positions into the shared FieldTable. With 20 fields, field 13 gets row 13 - 10 + 8 =
// 11, level with field 3.
void placeFields() {
    for (int i = 0; i < kFieldCount; i++) {
        FieldDescriptor &f = FieldTable[i];
        if (i < kFieldsPerColumn) {
            f.labelColumn = kFrameLeft + 2;
            f.row = i + kFirstFieldRow;
            f.valueColumn = kLeftValueColumn;
        } else {
            f.labelColumn = kFrameDivider + 2;
            f.row = i - kFieldsPerColumn + kFirstFieldRow;
            f.valueColumn = kRightValueColumn;
        }
    }
}

// With 20 fields, 3 and 13 lead to each other. The fallback matters for an odd count: of 21
// fields, field 20 has no partner and returns itself.
int fieldBeside(int field) {
    if (field < kFieldsPerColumn) return field + kFieldsPerColumn; // the right column is longer
    int beside = field - kFieldsPerColumn;
    return beside < kFieldsPerColumn ? beside : field;
}

// Splits at the run-time fieldsPerColumn; were it still 0, the first range would be empty and
// every colon would land in column 60.
void drawLabels() {
    conSetAttr(kAttrFrame);
    drawLabelRange(0, fieldsPerColumn - 1, kLeftColonColumn);
    drawLabelRange(fieldsPerColumn, kFieldCount - 1, kRightColonColumn);
}

void drawTitleAndHelp() {
    conSetAttr(kAttrFrame);
    conGotoXY(20, 5);
    conPrintf("Veltrona KQ57 Pager Operator Program (%s) ", kVersionText);
    drawHelpRow(kHelpRowMoves, 14, 24);
    drawHelpRow(kHelpRowCommands, 12, 25);
}

void drawMainScreen() {
    // With 20 fields this is 8 + 10 = 18, the row just under the last field row, 17.
    frameBottom = kFirstFieldRow + (kFieldCount - kFieldsPerColumn); // below the longer column
    fieldsPerColumn = kFieldsPerColumn;
    conSetAttr(kAttrFrame);
    conClearScreen();
    drawFrame();
    placeFields();
    drawLabels();
    drawTitleAndHelp();
    showAllFields();
}

// Overwrites columns 10 to 15 of the top border, so it must follow drawFrame, which would erase
// it.
void showPortLabel() {
    conGotoXY(kFrameLeft + 2, kFrameTop);
    conSetAttr(kAttrFrame);
    conPutChar('[');
    conSetAttr(kAttrValue);
    conPrintf("COM%d", serialSettings.port);
    conSetAttr(kAttrFrame);
    conPutChar(']');
}
