// kq57-sim trace file, through the trace log that never holds the pager up: a reader who
// stalls costs lines, which are counted on standard error at the end.
#include "sim/sim_program.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/file.h"
#include "platform/trace_log.h"

namespace {
std::string tracePath; // while the trace runs
uint64_t startMicros = 0;
} // namespace

uint64_t simMonotonicMicros() {
    timespec ts;
    // The monotonic clock does not jump when the system's date is set, so differences stay
    // meaningful.
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000;
}

// The trace holds the passwords that cross the line: a private file.
bool simTraceOpen(const std::string &path, std::string *error) {
    int fd = fileOpenPrivate(path.c_str());
    int why = fd < 0 ? fileLastError() : 0;
    if (fd >= 0 && traceLogStart(fd) != kFileOk) {
        why = errno;
        fd = kFileFailed;
    }
    if (fd < 0) {
        *error = path + ": " + std::strerror(why);
        return false;
    }
    tracePath = path;
    startMicros = simMonotonicMicros();
    traceLogLine("# kq57-sim trace: seconds since start, '->' PC to pager, '<-' pager to PC");
    return true;
}

// Each line is handed over as soon as the byte crossed the line, for a reader who follows.
void simTraceByte(bool toPager, uint8_t byte, const char *note) {
    uint64_t t = simMonotonicMicros() - startMicros;
    traceLogLine("%6llu.%06llu %s %02X%s%s", static_cast<unsigned long long>(t / 1000000),
                 static_cast<unsigned long long>(t % 1000000), toPager ? "->" : "<-", byte,
                 note && *note ? "  " : "", note ? note : "");
}

void simTraceNote(const char *text) {
    uint64_t t = simMonotonicMicros() - startMicros;
    traceLogLine("%6llu.%06llu # %s", static_cast<unsigned long long>(t / 1000000),
                 static_cast<unsigned long long>(t % 1000000), text);
}

void simTraceClose() {
    if (tracePath.empty()) return;
    traceLogEnd();
    if (int error = traceLogError())
        std::fprintf(stderr, "kq57-sim: %s: %s: the trace is incomplete\n", tracePath.c_str(),
                     std::strerror(error));
    else if (long dropped = traceLogDropped())
        std::fprintf(stderr,
                     "kq57-sim: %s: the trace is incomplete: %ld lines dropped, as its reader did "
                     "not keep up\n",
                     tracePath.c_str(), dropped);
    tracePath.clear();
}
