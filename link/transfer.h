// Whole-image transfers.
#pragma once
#include <cstdint>

#include "image/image.h"

extern uint8_t ReadBuffer[kImageSize];

// Results of readImage and writeImage.
constexpr int16_t kTransferOk = 0;
constexpr int16_t kTransferFailed = -1;
int16_t readImage(uint8_t *destination);
// readImage that also fails (LinkFaultOutOfStep) when an echo came late or wrong meanwhile,
// for a reader that must not take a shifted word for the pager's (kq57-prog).
int16_t readImageInStep(uint8_t *destination);
int16_t writeImage(uint8_t *image);
// Results of writeAndVerify: the image was written, read back and found equal, or not.
constexpr int kWriteVerified = 1;
constexpr int kWriteNotVerified = 0;
int writeAndVerify();

// writeAndVerify without the redraw of the form, telling where it failed: the write (its
// messages shown; writeProgress says how far it got), the read-back (a link failure, or
// words that came out of step), or a read-back that differs under the WireMask
// (" Write failure !!! ").
constexpr int16_t kVerifyOk = 0;
constexpr int16_t kVerifyWriteFailed = -1;
constexpr int16_t kVerifyReadBackFailed = -2;
constexpr int16_t kVerifyMismatch = -3;
int16_t writeImageVerified();

// How far the last writeImage got: the pager confirmed the first `confirmed` of the `total`
// transferred words, in the order they travel (word `firstWord` first), the last of them word
// `lastConfirmed`. A wrong or missing sum stops the write, so the rest is not written; the
// word whose sum it was, `mayBeWritten`, went out whole, and the pager stores a word before it
// answers with its sum: that one may be written (-1: no write went out unconfirmed).
struct WriteProgress {
    int confirmed;
    int total;
    int firstWord;
    int lastConfirmed;
    int mayBeWritten;
};
constexpr WriteProgress kNothingWritten = {0, 0, -1, -1, -1};
extern WriteProgress writeProgress;
// What the pager holds after a failed writeImageVerified, as one line for the user ("the
// pager is partly written: 3 of 34 words written (words 2-4), word 5 may be; write again to
// complete it"). It says "nothing was written" only where no write went out.
void describeWriteProgress(char *text, int size);

// The first byte (from 4 on) where readBack differs from image under the WireMask, or
// kNoDifference.
constexpr int kNoDifference = -1;
int firstDifference(const uint8_t *image, const uint8_t *readBack);
