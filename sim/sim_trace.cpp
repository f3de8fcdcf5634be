// kq57-sim trace file.
#include "sim/sim_program.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <unistd.h>

#include "platform/file.h"

namespace {
// Writes a timestamped log of bytes and notes to one stream shared by the whole process.
// simTraceOpen sets the stream and the start time that the later lines count from. While no trace
// is open, simTraceByte and simTraceNote do nothing, so callers need not ask first.
FILE *traceFile = nullptr;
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
    traceFile = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (!traceFile) {
        *error = path + ": " + std::strerror(fd >= 0 ? errno : fileLastError());
        // When fdopen fails, the descriptor still has to be closed here; after success, fclose
        // does it.
        if (fd >= 0) close(fd);
        return false;
    }
    startMicros = simMonotonicMicros();
    std::fputs("# kq57-sim trace: seconds since start, '->' PC to pager, '<-' pager to PC\n",
               traceFile);
    std::fflush(traceFile);
    return true;
}

// Line-buffered by hand so that a reader sees every byte as soon as it crossed the line.
void simTraceByte(bool toPager, uint8_t byte, const char *note) {
    if (!traceFile) return;
    uint64_t t = simMonotonicMicros() - startMicros;
    // 1500042 microseconds print as 1.500042, with the seconds padded to six places.
    std::fprintf(traceFile, "%6llu.%06llu %s %02X%s%s\n",
                 static_cast<unsigned long long>(t / 1000000),
                 static_cast<unsigned long long>(t % 1000000), toPager ? "->" : "<-", byte,
                 note && *note ? "  " : "", note ? note : "");
    std::fflush(traceFile);
}

void simTraceNote(const char *text) {
    if (!traceFile) return;
    uint64_t t = simMonotonicMicros() - startMicros;
    std::fprintf(traceFile, "%6llu.%06llu # %s\n", static_cast<unsigned long long>(t / 1000000),
                 static_cast<unsigned long long>(t % 1000000), text);
    std::fflush(traceFile);
}

void simTraceClose() {
    if (traceFile) std::fclose(traceFile);
    // Makes later trace calls and a second close do nothing.
    traceFile = nullptr;
}
