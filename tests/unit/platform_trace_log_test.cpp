// The trace's bounded writer on real descriptors: a pipe that takes nothing costs lines, never
// time, and the lines that do arrive are whole and in order; a write that fails ends the log
// with its error.
#include "platform/file.h"
#include "platform/trace_log.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// Fills the pipe behind fd (a non-blocking write end) to the last byte.
void fill(int fd) {
    static const char chunk[4096] = {};
    for (int size : {static_cast<int>(sizeof chunk), 1})
        while (write(fd, chunk, static_cast<size_t>(size)) > 0) {
        }
}

// Everything waiting in the pipe behind fd (non-blocking), without the filling.
std::string drain(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    std::string lines;
    for (char c : text)
        if (c != '\0') lines += c;
    return lines;
}

TEST(TraceLog, APipeThatTakesNothingCostsLinesNotTime) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(fcntl(ends[0], F_SETFL, O_NONBLOCK), 0);
    ASSERT_EQ(fcntl(ends[1], F_SETFL, O_NONBLOCK), 0);
    fill(ends[1]);
    int writer = dup(ends[1]); // the log's own descriptor, as it would open one
    ASSERT_GE(writer, 0);
    ASSERT_EQ(fcntl(writer, F_SETFL, 0), 0); // it comes blocking; the log makes it wait for nothing
    ASSERT_EQ(traceLogStart(writer), kFileOk);
    constexpr int kLines = 4 * kTraceLogBytes / 16; // well past what the buffer holds
    for (int i = 0; i < kLines; i++) traceLogLine("line %06d", i); // would block forever here
    long dropped = traceLogDropped();
    EXPECT_GT(dropped, 0);
    EXPECT_LT(dropped, kLines);
    EXPECT_EQ(traceLogError(), 0);

    std::string text = drain(ends[0]); // the reader wakes up: what waited is handed over
    EXPECT_EQ(text, "");
    EXPECT_EQ(traceLogEnd(), kFileOk);
    EXPECT_EQ(traceLogDropped(), dropped);
    text = drain(ends[0]);
    int kept = kLines - static_cast<int>(dropped);
    std::string expected;
    char line[32];
    for (int i = 0; i < kept; i++) {
        snprintf(line, sizeof line, "line %06d\n", i);
        expected += line;
    }
    EXPECT_EQ(text, expected); // the first lines, whole and in order
    close(ends[0]);
    close(ends[1]);
}

TEST(TraceLog, LinesStillWaitingAtTheEndCountAsDropped) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(fcntl(ends[1], F_SETFL, O_NONBLOCK), 0);
    fill(ends[1]);
    ASSERT_EQ(traceLogStart(dup(ends[1])), kFileOk);
    for (int i = 0; i < 10; i++) traceLogLine("waiting %d", i);
    EXPECT_EQ(traceLogDropped(), 0);
    EXPECT_EQ(traceLogEnd(), kFileOk);
    EXPECT_EQ(traceLogDropped(), 10);
    close(ends[0]);
    close(ends[1]);
}

// A reader gone (SIGPIPE ignored, as the programs have it) and a full device: the error is
// kept, nothing more is tried, the end says it failed.
TEST(TraceLog, AWriteThatFailsEndsTheLogWithItsError) {
    void (*before)(int) = signal(SIGPIPE, SIG_IGN);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    ASSERT_EQ(traceLogStart(ends[1]), kFileOk);
    traceLogLine("to nobody");
    EXPECT_EQ(traceLogError(), EPIPE);
    traceLogLine("not tried");
    EXPECT_EQ(traceLogEnd(), kFileFailed);
    EXPECT_EQ(traceLogError(), EPIPE);
    signal(SIGPIPE, before);

    int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    ASSERT_EQ(traceLogStart(full), kFileOk);
    EXPECT_EQ(traceLogError(), 0); // a new log starts without the old error
    traceLogLine("no room");
    EXPECT_EQ(traceLogError(), ENOSPC);
    EXPECT_EQ(traceLogEnd(), kFileFailed);
}

} // namespace
