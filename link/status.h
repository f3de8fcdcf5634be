// The status line (row 22) and the port-problem row below it: where the link operations and
// the commands report what they do. The form shows them on the screen; a program without the
// form hands them to a sink (status_console.h turns them into lines on standard error).
#pragma once
#include <cstdint>

#include "platform/pc.h" // kAttrStatus, the rows

void showStatus(uint8_t attr, const char *text); // centred on a cleared status line
void clearStatusLine();
// What a transfer is doing, for the progress.
enum TransferPhase : int8_t {
    PhaseReading,   // a read of the pager, the pre-read of a write's backup included
    PhaseWriting,   // the words of a write
    PhaseVerifying, // the read-back of a write
};

struct TransferProgress {
    TransferPhase phase;
    int percent; // as the form shows it, from the word number
    int done;    // the words transferred so far, of
    int total;   // the words this transfer carries
};

// The form writes the percentage over the three dots of the message shown; a sink gets it all.
void showProgress(const TransferProgress &progress);
// Row 23, the report row: why the serial port could not be used (missing, busy, no
// permission), shown after a link failure, and then the outcome of the last read or write
// command; removed when the next command starts, so the user knows what happened and what
// to fix.
void showPortProblem();
void showReport(const char *text);
void clearReportRow();

struct StatusSink {
    void (*show)(const char *text);
    void (*clear)();
    void (*progress)(const TransferProgress &progress);
    void (*portProblem)(const char *text); // only called when there is one
};

// nullptr (the start) puts everything on the screen.
void setStatusSink(const StatusSink *sink);
