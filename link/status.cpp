// The status line and the port-problem row, on the screen or in the sink set.
#include "link/status.h"

#include "link/serial_settings.h"
#include "platform/console.h"
#include "platform/port.h"

namespace {

constexpr uint8_t kAttrFrame = 15;
constexpr int kStatusRow = 22;
constexpr int kProgressColumn = 48;
constexpr int kProblemRow = 23;

const StatusSink *statusSink = nullptr;

void blankProblemRow() {
    conSetAttr(kAttrFrame);
    conGotoXY(1, kProblemRow);
    for (int col = 1; col <= kScreenColumns; col++) conPutChar(' ');
}

} // namespace

void setStatusSink(const StatusSink *sink) {
    statusSink = sink;
}

void clearStatusLine() {
    if (statusSink) {
        statusSink->clear();
        return;
    }
    static const char kBlankLine[kScreenColumns + 1] =
        "                                                                                ";
    conSetAttr(kAttrFrame);
    conGotoXY(1, kStatusRow);
    conPutString(kBlankLine);
}

void showStatus(uint8_t attr, const char *text) {
    if (statusSink) {
        statusSink->show(text);
        return;
    }
    clearStatusLine();
    conSetAttr(attr);
    int length = 0;
    while (text[length] != '\0') length++;
    conGotoXY((kScreenColumns - length) / 2, kStatusRow);
    conPutString(text);
}

// Written over the message's three dots and the blank after them, in its colours.
void showProgress(int percent) {
    if (statusSink) {
        statusSink->progress(percent);
        return;
    }
    conGotoXY(kProgressColumn, kStatusRow);
    conPrintf("%3d%%", percent);
}

void showPortProblem() {
    char text[kScreenColumns + 1];
    bool problem = portProblem(serialSettings.port, text, sizeof text) != 0;
    if (statusSink) {
        if (problem) statusSink->portProblem(text);
        return;
    }
    showReport(problem ? text : "");
}

// A program without the form tells the outcome itself.
void showReport(const char *text) {
    if (statusSink) return;
    blankProblemRow();
    int length = 0;
    while (text[length] != '\0' && length < kScreenColumns) length++;
    conGotoXY((kScreenColumns - length) / 2 + 1, kProblemRow);
    conPutChars(reinterpret_cast<const uint8_t *>(text), length);
}

void clearReportRow() {
    if (statusSink) return;
    blankProblemRow();
}
