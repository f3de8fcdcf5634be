// Byte-level commands of the pager protocol.
#pragma once
#include <cstdint>

// Results of openSession.
constexpr int16_t kSessionOpen = 1;
constexpr int16_t kSessionNoLink = -1;
constexpr int16_t kSessionPasswordRejected = -2;
constexpr int16_t kSessionBadVersion = -3;

int handshake();
int16_t openSession();
int readWord(int address, uint8_t *high, uint8_t *low);
int writeWord(int address, uint8_t high, uint8_t low);
void endSession();
void reportLinkFailure();
void reportBadVersion();
