// Whole-image transfers.
#pragma once
#include <cstdint>

extern uint8_t ReadBuffer[128];

int16_t readImage(uint8_t *destination);
int16_t writeImage(uint8_t *image);
int writeAndVerify();

// writeAndVerify without the redraw of the form, telling a link failure (the messages shown)
// from a read-back that differs under the WireMask (" Write failure !!! ").
constexpr int16_t kVerifyOk = 1;
constexpr int16_t kVerifyLinkFailure = 0;
constexpr int16_t kVerifyMismatch = -1;
int16_t writeImageVerified();

// The first byte (from 4 on) where readBack differs from image under the WireMask, or -1.
int firstDifference(const uint8_t *image, const uint8_t *readBack);
