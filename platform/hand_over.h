// When a PC's receiver hands the bytes it has taken off the line over to the program: in
// order, in packets of a latency timer (a USB adapter), and a random while later. The one
// model of it, for the simulated port (platform/sim/port_sim.cpp, on the virtual clock) and
// the line of kq57-sim and the tty tests' pager (peer/sim_line.cpp, on real times), with the
// one random generator both draw their delays from. Plain logic on microsecond times.
#pragma once
#include <cstdint>

struct HandOver {
    uint64_t last;         // the latest hand-over: no byte goes over before the one before it
    uint64_t packetLeaves; // when the open packet leaves; kNoPacketOpen when none is open
    uint64_t random;       // the generator's state: the same seed, the same delays
};
constexpr uint64_t kNoPacketOpen = 0;

void handOverStart(HandOver *h, uint64_t seed);
// The next random number of the generator (splitmix64).
uint64_t handOverRandom(HandOver *h);
// When the packet that carries a byte complete at wireEnd leaves: the open packet if the byte
// came before it left, else a new one, packetMicros after this byte.
uint64_t handOverPacket(HandOver *h, uint64_t wireEnd, uint32_t packetMicros);
// When bytes due at due go over: a random 0..jitterMicros later (none for 0), never before
// the hand-over before them.
uint64_t handOverAt(HandOver *h, uint64_t due, uint32_t jitterMicros);
