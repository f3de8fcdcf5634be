// kq57-sim's line model on made-up times: wire spacing, the hand-over of each adapter model,
// jitter that only delays and keeps the order.
#include "peer/sim_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t kChar = 1000; // one character time, in microseconds

struct Handed {
    uint8_t byte;
    uint64_t at;
};

// Everything the line hands over, stepping from event to event as kq57-sim's loop does.
std::vector<Handed> drain(SimLine *line, uint64_t now) {
    std::vector<Handed> out;
    for (int guard = 0; guard < 1000; guard++) {
        SimWireByte b[kSimLineBytes];
        int n = simLineTake(line, now, b, kSimLineBytes);
        for (int i = 0; i < n; i++) out.push_back({b[i].byte, b[i].handOver});
        uint64_t next = simLineNextEvent(line, now);
        if (next == UINT64_MAX) return out;
        EXPECT_GT(next, now) << "an event that is already due must have been taken";
        now = next;
    }
    ADD_FAILURE() << "the line never ran dry";
    return out;
}

// The PC sends a handshake at 10000 and the pager echoes it and answers: then the password
// (five bytes in one write at 30000), echoed, and its two reply bytes.
void session(SimLine *line) {
    uint64_t end = simLineFromPc(line, 10000, kChar);
    simLineEcho(line, 0x35, end, kChar);
    simLineSend(line, 0x35, end, kChar);
    const uint8_t password[5] = {0x80, 0x00, 0x00, 0xFF, 0xFF};
    for (uint8_t b : password) {
        end = simLineFromPc(line, 30000, kChar);
        simLineEcho(line, b, end, kChar);
    }
    end = simLineSend(line, 0x01, end, kChar);
    simLineSend(line, 0x01, end, kChar);
}

std::string times(const std::vector<Handed> &handed) {
    std::string s;
    for (const Handed &h : handed) s += std::to_string(h.at) + " ";
    return s;
}

TEST(SimLine, HandOverOfEachModel) {
    struct Case {
        const char *model;
        const char *expected; // hand-over times of the nine bytes
    } cases[] = {
        // Each byte at its end; the echo one character after the PC's byte, answers behind;
        // the PC's five bytes one after the other on the wire.
        {"wire", "11000 12000 31000 32000 33000 34000 35000 36000 37000 "},
        {"instant", "10000 10000 30000 30000 30000 30000 30000 30000 30000 "},
        // Both groups fewer than eight: each four quiet characters after its last byte.
        {"fifo", "16000 16000 41000 41000 41000 41000 41000 41000 41000 "},
        // Packets 3 ms after their first byte, with what has ended by then.
        {"usb:3", "14000 14000 34000 34000 34000 34000 38000 38000 38000 "},
    };
    for (const Case &c : cases) {
        SimLineOptions o;
        ASSERT_TRUE(simLineParseModel(c.model, &o)) << c.model;
        SimLine line;
        simLineInit(&line, o);
        session(&line);
        std::vector<Handed> handed = drain(&line, 10000);
        EXPECT_EQ(times(handed), c.expected) << c.model;
        std::string bytes;
        for (const Handed &h : handed) bytes += std::to_string(h.byte) + " ";
        EXPECT_EQ(bytes, "53 53 128 0 0 255 255 1 1 ") << c.model;
    }
}

TEST(SimLine, FifoHandsOverAtTheEighthByte) {
    SimLineOptions o;
    ASSERT_TRUE(simLineParseModel("fifo", &o));
    SimLine line;
    simLineInit(&line, o);
    for (int i = 0; i < 10; i++)
        simLineEcho(&line, static_cast<uint8_t>(i), simLineFromPc(&line, 0, kChar), kChar);
    EXPECT_EQ(times(drain(&line, 0)), "8000 8000 8000 8000 8000 8000 8000 8000 14000 14000 ");
}

TEST(SimLine, OpenGroupWaitsForBytesStillToComeAndTakesThem) {
    SimLineOptions o;
    ASSERT_TRUE(simLineParseModel("fifo", &o));
    SimLine line;
    simLineInit(&line, o);
    simLineEcho(&line, 1, simLineFromPc(&line, 0, kChar), kChar);
    // Quiet for four characters after 1000: nothing yet, look again at 5000.
    SimWireByte b[4];
    EXPECT_EQ(simLineTake(&line, 4999, b, 4), 0);
    EXPECT_EQ(simLineNextEvent(&line, 4999), 5000u);
    // A byte ending before then joins the group and moves the quiet time on.
    simLineEcho(&line, 2, simLineFromPc(&line, 3500, kChar), kChar);
    EXPECT_EQ(simLineNextEvent(&line, 4999), 8500u);
    EXPECT_EQ(times(drain(&line, 4999)), "8500 8500 ");
}

TEST(SimLine, JitterOnlyDelaysKeepsTheOrderAndRepeatsWithTheSeed) {
    auto run = [](uint64_t seed) {
        SimLineOptions o;
        o.jitterMicros = 10000;
        o.seed = seed;
        SimLine line;
        simLineInit(&line, o);
        uint64_t end = simLineFromPc(&line, 0, kChar);
        for (int i = 0; i < 50; i++) end = simLineSend(&line, static_cast<uint8_t>(i), end, kChar);
        return drain(&line, 0);
    };
    std::vector<Handed> a = run(7);
    ASSERT_EQ(a.size(), 50u);
    uint64_t latest = 0;
    uint64_t mostLate = 0;
    for (size_t i = 0; i < a.size(); i++) {
        uint64_t wire = (i + 2) * kChar; // after the PC's own byte
        EXPECT_EQ(a[i].byte, i);
        EXPECT_GE(a[i].at, wire);
        EXPECT_GE(a[i].at, latest);
        latest = a[i].at;
        mostLate = std::max(mostLate, a[i].at - wire);
    }
    EXPECT_GT(mostLate, 5000u) << "fifty draws of 0..10 ms, none above 5 ms";
    EXPECT_EQ(times(run(7)), times(a));
    EXPECT_NE(times(run(8)), times(a));
}

TEST(SimLine, ModelNames) {
    SimLineOptions o;
    for (const char *bad : {"", "usb", "usb:", "usb:0", "usb:1001", "usb:x", "usb:5ms", "Wire"})
        EXPECT_FALSE(simLineParseModel(bad, &o)) << bad;
    ASSERT_TRUE(simLineParseModel("usb:16", &o));
    EXPECT_EQ(o.usbMicros, 16000u);
    char text[128];
    simLineDescribe(o, text, sizeof text);
    EXPECT_STREQ(text, "line usb:16 (packets 16 ms after their first byte)");
    simLineModelNames(text, sizeof text);
    EXPECT_STREQ(text, "wire, fifo, usb:MS with MS from 1 to 1000, or instant");
}

TEST(SimLine, FullQueueLosesTheByteAndSaysSo) {
    SimLine line;
    simLineInit(&line, SimLineOptions{});
    for (int i = 0; i < kSimLineBytes; i++) ASSERT_NE(simLineSend(&line, 0, 0, kChar), 0u);
    EXPECT_EQ(simLineSend(&line, 0, 0, kChar), 0u);
    EXPECT_FALSE(simLineEcho(&line, 0, 0, kChar));
}

} // namespace
