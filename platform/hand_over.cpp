#include "platform/hand_over.h"

void handOverStart(HandOver *h, uint64_t seed) {
    *h = HandOver{0, kNoPacketOpen, seed};
}

uint64_t handOverRandom(HandOver *h) {
    uint64_t z = (h->random += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

uint64_t handOverPacket(HandOver *h, uint64_t wireEnd, uint32_t packetMicros) {
    if (h->packetLeaves == kNoPacketOpen || wireEnd > h->packetLeaves)
        h->packetLeaves = wireEnd + packetMicros;
    return h->packetLeaves;
}

uint64_t handOverAt(HandOver *h, uint64_t due, uint32_t jitterMicros) {
    uint64_t t = due;
    if (jitterMicros > 0) t += handOverRandom(h) % (jitterMicros + 1);
    if (t < h->last) t = h->last;
    h->last = t;
    return t;
}
