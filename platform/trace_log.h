// A log of the line (kq57-prog's --trace, kq57-sim's --trace) that never holds the program
// up. Each line goes into a fixed buffer and from there to a descriptor that does not wait,
// so that a reader who stalls (a pipe, a FIFO, a terminal held with Ctrl-S) costs lines, not
// time: a line that does not fit is dropped and counted. A write that fails (a full disk, a
// file too large, a reader gone) ends the log with its error; the program goes on.
#pragma once

constexpr int kTraceLogBytes = 16384; // what a stalled reader may leave waiting
constexpr int kTraceLineBytes = 512;  // one line at most, cut short beyond

// Takes over fd (fileOpenPrivate's) for the log, switched to writes that do not wait; a log
// taken over before is ended first. Returns kFileOk, or kFileFailed with errno set (fd is
// closed then).
int traceLogStart(int fd);
// One line, as printf formats it, without its newline (added here). Does nothing without a
// log, after a failed write or when the line does not fit (counted).
void traceLogLine(const char *format, ...) __attribute__((format(printf, 1, 2)));
// The error of the write that failed (an errno value), or 0.
int traceLogError();
// The lines dropped so far because the reader did not keep up.
long traceLogDropped();
// Hands over what the reader takes now, without waiting, and closes the log; lines still
// waiting count as dropped. Returns kFileOk, or kFileFailed (a write or the close failed:
// traceLogError() tells why). Without a log, kFileOk.
int traceLogEnd();

// The system's side, one file per system: the descriptor switched to writes that do not wait
// (false with errno set), and one such write (the bytes taken, 0 when the reader takes none
// now, or -1 with errno set).
bool traceLogDontWait(int fd);
int traceLogWriteSome(int fd, const char *bytes, int count);
int traceLogClose(int fd); // 0, or -1 with errno set
