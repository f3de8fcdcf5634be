// Whole-image transfers.
#pragma once
#include <cstdint>

extern uint8_t ReadBuffer[128];

int16_t readImage(uint8_t *destination);
int16_t writeImage(uint8_t *image);
int writeAndVerify();
