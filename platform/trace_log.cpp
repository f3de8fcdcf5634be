// The trace's bounded writer: a fixed buffer between the program and a reader that may stall.
#include "platform/trace_log.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/file.h"

namespace {

constexpr int kNoLog = -1;

struct TraceLog {
    int fd = kNoLog;
    char waiting[kTraceLogBytes]; // written to the log, not yet taken by its reader
    int used = 0;
    long dropped = 0;
    int error = 0;
};
TraceLog traceLog;

// Hands over what the reader takes now; notes a failed write.
void handOver() {
    TraceLog &t = traceLog;
    while (t.used > 0 && t.error == 0) {
        int n = traceLogWriteSome(t.fd, t.waiting, t.used);
        if (n < 0) {
            if (errno == EINTR) continue;
            t.error = errno;
            return;
        }
        if (n == 0) return; // the reader takes nothing now
        memmove(t.waiting, t.waiting + n, static_cast<size_t>(t.used - n));
        t.used -= n;
    }
}

long linesIn(const char *bytes, int count) {
    long lines = 0;
    for (int i = 0; i < count; i++) lines += bytes[i] == '\n';
    return lines;
}

} // namespace

int traceLogStart(int fd) {
    traceLogEnd();
    if (!traceLogDontWait(fd)) {
        int error = errno;
        traceLogClose(fd);
        errno = error;
        return kFileFailed;
    }
    traceLog.fd = fd;
    traceLog.used = 0;
    traceLog.dropped = 0;
    traceLog.error = 0;
    return kFileOk;
}

void traceLogLine(const char *format, ...) {
    TraceLog &t = traceLog;
    if (t.fd == kNoLog || t.error != 0) return;
    char line[kTraceLineBytes];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n < 0) return;
    if (n > kTraceLineBytes - 2) n = kTraceLineBytes - 2;
    line[n++] = '\n';
    handOver(); // room first, from what the reader took meanwhile
    if (t.error != 0) return;
    if (t.used + n > kTraceLogBytes) {
        t.dropped++;
        return;
    }
    memcpy(t.waiting + t.used, line, static_cast<size_t>(n));
    t.used += n;
    handOver();
}

int traceLogError() {
    return traceLog.error;
}

long traceLogDropped() {
    return traceLog.dropped;
}

int traceLogEnd() {
    TraceLog &t = traceLog;
    if (t.fd == kNoLog) return kFileOk;
    handOver();
    if (t.error == 0) t.dropped += linesIn(t.waiting, t.used);
    t.used = 0;
    if (traceLogClose(t.fd) != 0 && t.error == 0) t.error = errno;
    t.fd = kNoLog;
    return t.error == 0 ? kFileOk : kFileFailed;
}
