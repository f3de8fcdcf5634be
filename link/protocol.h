// Byte-level commands of the pager protocol.
#pragma once
#include <cstdint>

int handshake();
int16_t openSession();
int readWord(int address, uint8_t *high, uint8_t *low);
int writeWord(int address, uint8_t high, uint8_t low);
void endSession();
void reportLinkFailure();
void reportBadVersion();
