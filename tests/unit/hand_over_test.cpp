// The receiver's hand-over model that the simulated port and kq57-sim's line share: packets
// of a latency timer, the order of the hand-overs, and the jitter's generator.
#include "platform/hand_over.h"

#include <gtest/gtest.h>

namespace {

TEST(HandOver, ABytePastTheOpenPacketOpensTheNext) {
    HandOver h;
    handOverStart(&h, 1);
    EXPECT_EQ(handOverPacket(&h, 1000, 16000), 17000u);
    EXPECT_EQ(handOverPacket(&h, 17000, 16000), 17000u) << "complete as it leaves: it goes along";
    EXPECT_EQ(handOverPacket(&h, 17001, 16000), 33001u);
    h.packetLeaves = kNoPacketOpen;
    EXPECT_EQ(handOverPacket(&h, 20000, 16000), 36000u) << "a closed packet takes nothing more";
}

TEST(HandOver, NothingGoesOverBeforeTheByteBeforeIt) {
    HandOver h;
    handOverStart(&h, 1);
    EXPECT_EQ(handOverAt(&h, 5000, 0), 5000u);
    EXPECT_EQ(handOverAt(&h, 4000, 0), 5000u);
    EXPECT_EQ(handOverAt(&h, 6000, 0), 6000u);
}

TEST(HandOver, JitterStaysInItsBoundsAndRepeatsWithItsSeed) {
    HandOver a, b, c;
    handOverStart(&a, 7);
    handOverStart(&b, 7);
    handOverStart(&c, 8);
    bool differs = false;
    for (uint64_t due = 0; due < 100 * 100000; due += 100000) {
        uint64_t t = handOverAt(&a, due, 10000);
        EXPECT_GE(t, due);
        EXPECT_LE(t, due + 10000);
        EXPECT_EQ(handOverAt(&b, due, 10000), t);
        differs |= handOverAt(&c, due, 10000) != t;
    }
    EXPECT_TRUE(differs) << "another seed, other delays";
}

} // namespace
