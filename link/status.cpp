// The status line and the port-problem row, on the screen or in the sink set.
#include "link/status.h"

#include "link/serial_settings.h"
#include "platform/console.h"
#include "platform/port.h"

namespace {

constexpr int kProgressColumn = 48;

const StatusSink *statusSink = nullptr;

void blankRow(int row) {
    conSetAttr(kAttrFrame);
    conGotoXY(1, row);
    for (int col = 1; col <= kScreenColumns; col++) conPutChar(' ');
}

// The first column of a text of length characters centred on the screen. Status messages
// stand one column left of that.
int centredColumn(int length) {
    return (kScreenColumns - length) / 2 + 1;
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
    blankRow(kStatusRow);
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
    conGotoXY(centredColumn(length) - 1, kStatusRow);
    conPutString(text);
}

// Written over the message's three dots and the blank after them, in its colours.
void showProgress(const TransferProgress &progress) {
    if (statusSink) {
        statusSink->progress(progress);
        return;
    }
    conGotoXY(kProgressColumn, kStatusRow);
    conPrintf("%3d%%", progress.percent);
}

void showPortProblem() {
    char text[kScreenColumns + 1];
    bool problem = portProblem(serialSettings.port, text, sizeof text);
    if (statusSink) {
        if (problem) statusSink->portProblem(text);
        return;
    }
    showReport(problem ? text : "");
}

// A program without the form tells the outcome itself.
void showReport(const char *text) {
    if (statusSink) return;
    blankRow(kPortProblemRow);
    int length = 0;
    while (text[length] != '\0' && length < kScreenColumns) length++;
    conGotoXY(centredColumn(length), kPortProblemRow);
    conPutChars(reinterpret_cast<const uint8_t *>(text), length);
}

void clearReportRow() {
    if (statusSink) return;
    blankRow(kPortProblemRow);
}
