// The words of a serial port's trace notes, as kq57-prog --trace and check show them on
// either system.
#include "platform/port_notes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Compares the exact text that portBreakNote and portWakeupNote write into a caller's buffer, with
// breakNote turning the first one's output into a string for the tests that need no particular
// buffer size.
std::string breakNote(bool on, uint64_t tookMicros, const char *refusal) {
    char text[192];
    portBreakNote(text, sizeof text, on, tookMicros, refusal);
    return text;
}

TEST(PortNotes, BreakSaysWhichAndTheDriversTimeInMilliseconds) {
    EXPECT_EQ(breakNote(true, 12, ""), "break on (0.012 ms)");
    EXPECT_EQ(breakNote(false, 81797, ""), "break off (81.797 ms)");
    // A null refusal reads like an empty one: no colon follows the time.
    EXPECT_EQ(breakNote(true, 0, nullptr), "break on (0.000 ms)");
}

TEST(PortNotes, RefusedBreakEndsWithTheDriversText) {
    EXPECT_EQ(breakNote(true, 50, "Broken pipe"), "break on (0.050 ms): Broken pipe");
    EXPECT_EQ(breakNote(false, 1500, "the request is not supported"),
              "break off (1.500 ms): the request is not supported");
}

TEST(PortNotes, NoteIsCutToItsRoom) {
    // Room for eight characters and the terminator, so "break on (0.012 ms): Broken pipe" keeps
    // just "break on" and the wake-up note ends at its colon.
    char text[9];
    portBreakNote(text, sizeof text, true, 12, "Broken pipe");
    EXPECT_STREQ(text, "break on");
    portWakeupNote(text, sizeof text, "bytes at 110 bit/s");
    EXPECT_STREQ(text, "wake-up:");
}

TEST(PortNotes, WakeupGivesTheReason) {
    char text[96];
    portWakeupNote(text, sizeof text, "timed break: ftdi_sio FT232BM cannot make 110 bit/s");
    EXPECT_STREQ(text, "wake-up: timed break: ftdi_sio FT232BM cannot make 110 bit/s");
}

} // namespace
