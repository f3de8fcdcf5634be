// Whole-image transfers, one 16-bit word at a time, over an open session.
#include "link/transfer.h"

#include <cstdio>

#include "image/display.h"
#include "image/image.h"
#include "link/protocol.h"
#include "link/status.h"
#include "platform/console.h"

// Laid out like the image: word n has its high byte at 2n and its low byte at 2n + 1.
uint8_t ReadBuffer[kImageSize] = {};
WriteProgress writeProgress = kNothingWritten;

namespace {

constexpr int kFirstWord = 2;
// An end bound, not a number of words sent: the loops run from word 2 to word 63.
constexpr int kWordCount = 64;
// The high byte of word 2, so the comparison starts where the transfers do.
constexpr int kFirstComparedByte = 4;

constexpr const char *kVerifying = "    Write  verifing  ...  ";
constexpr const char *kWriteFailure = " Write failure !!! ";

// One mask bit in either byte is enough, since the line carries whole words.
bool transferred(int n) {
    return WireMask[2 * n] != 0 || WireMask[2 * n + 1] != 0;
}

bool partlyMasked(int n) {
    return transferred(n) && !(WireMask[2 * n] == 0xFF && WireMask[2 * n + 1] == 0xFF);
}

int transferredWords() {
    int count = 0;
    for (int n = kFirstWord; n < kWordCount; n++) count += transferred(n);
    return count;
}

// The form's percentage counts word numbers; the count is of the words that travel.
void showWordProgress(TransferPhase phase, int n, int done) {
    showProgress({phase, n * 100 / kWordCount, done, transferredWords()});
}

// The system will end the program before the transfer could finish (conEndingSoon): it stops
// between two words, and the pager gets its end byte, so that it is left after a whole word
// with its session closed rather than cut off in the middle of one.
bool stopForEnding(int n) {
    if (!conEndingSoon()) return false;
    noteLinkFault(LinkFaultEnding, n);
    endSession();
    return true;
}

int16_t readWords(uint8_t *destination, TransferPhase phase) {
    if (handshake() != kHandshakeOk) return kTransferFailed;
    int n = kFirstWord;
    int done = 0;
    for (; n < kWordCount; n++) {
        if (transferred(n)) {
            if (stopForEnding(n)) return kTransferFailed;
            uint8_t high = 0;
            uint8_t low = 0;
            if (readWord(n, &high, &low) != kWordOk) break;
            destination[2 * n] = high & WireMask[2 * n];
            destination[2 * n + 1] = low & WireMask[2 * n + 1];
            done++;
        }
        showWordProgress(phase, n, done);
    }
    if (n == kWordCount) return kTransferOk;
    // Also after readWord's own report of a word that did not come: the message then stands
    // twice, a second each (a damaged word has none of its own).
    reportLinkFailure();
    return kTransferFailed;
}

} // namespace

int16_t readImage(uint8_t *destination) {
    return readWords(destination, PhaseReading);
}

// The counter runs on across sessions, so only its change during this read counts. On an
// out-of-step failure destination has already been filled.
int16_t readImageInStep(uint8_t *destination) {
    int before = echoesOutOfStep;
    if (readImage(destination) != kTransferOk) return kTransferFailed;
    if (echoesOutOfStep == before) return kTransferOk;
    noteLinkFault(LinkFaultOutOfStep, -1);
    return kTransferFailed;
}

// Runs before the handshake, so a write that fails there does not keep the progress of an earlier
// one.
static void startWriteProgress() {
    writeProgress = kNothingWritten;
    for (int n = kFirstWord; n < kWordCount; n++) {
        if (!transferred(n)) continue;
        if (writeProgress.firstWord < 0) writeProgress.firstWord = n;
        writeProgress.total++;
    }
}

int16_t writeImage(uint8_t *image) {
    startWriteProgress();
    if (handshake() != kHandshakeOk) return kTransferFailed;

    // The pager keeps its own bits of the words the mask covers only in part. Only a few
    // words: a program being ended stops before the first write below.
    for (int n = kFirstWord; n < kWordCount; n++) {
        if (!partlyMasked(n)) continue;
        uint8_t high = 0;
        uint8_t low = 0;
        if (readWord(n, &high, &low) != kWordOk) {
            reportLinkFailure();
            return kTransferFailed;
        }
        uint8_t maskHigh = WireMask[2 * n];
        uint8_t maskLow = WireMask[2 * n + 1];
        image[2 * n] = (image[2 * n] & maskHigh) | (high & static_cast<uint8_t>(~maskHigh));
        image[2 * n + 1] = (image[2 * n + 1] & maskLow) | (low & static_cast<uint8_t>(~maskLow));
    }

    int n = kFirstWord;
    for (; n < kWordCount; n++) {
        if (transferred(n)) {
            if (stopForEnding(n)) return kTransferFailed;
            if (writeWord(n, image[2 * n], image[2 * n + 1]) != kWordOk) {
                writeProgress.mayBeWritten = n;
                break;
            }
            writeProgress.confirmed++;
            writeProgress.lastConfirmed = n;
        }
        showWordProgress(PhaseWriting, n, writeProgress.confirmed);
    }
    if (n == kWordCount) return kTransferOk;
    reportLinkFailure();
    return kTransferFailed;
}

void describeWriteProgress(char *text, int size) {
    const WriteProgress &p = writeProgress;
    if (p.confirmed == p.total && p.total > 0) {
        snprintf(text, size,
                 "all %d words were written, but the read-back failed; verify the pager", p.total);
        return;
    }
    if (p.confirmed == 0 && p.mayBeWritten < 0) {
        snprintf(text, size, "nothing was written to the pager");
        return;
    }
    char words[48] = "";
    if (p.confirmed == 1)
        snprintf(words, sizeof words, " (word %d)", p.firstWord);
    else if (p.confirmed > 1)
        snprintf(words, sizeof words, " (words %d-%d)", p.firstWord, p.lastConfirmed);
    char maybe[32] = "";
    if (p.mayBeWritten >= 0) snprintf(maybe, sizeof maybe, ", word %d may be", p.mayBeWritten);
    snprintf(text, size,
             "the pager %s partly written: %d of %d words written%s%s; write again to "
             "complete it",
             p.confirmed > 0 ? "is" : "may be", p.confirmed, p.total, words, maybe);
}

// Bits outside the mask cannot count: 0xA5 against 0xA4 under mask 0xF0 leaves 0x01 & 0xF0 = 0, no
// difference. The result is a byte index; halving it gives the word.
int firstDifference(const uint8_t *image, const uint8_t *readBack) {
    for (int b = kFirstComparedByte; b < kImageSize; b++) {
        if ((image[b] ^ readBack[b]) & WireMask[b]) return b;
    }
    return kNoDifference;
}

int16_t writeImageVerified() {
    if (writeImage(pagerImage) != kTransferOk) return kVerifyWriteFailed;
    showStatus(kAttrStatus, kVerifying);
    int outOfStep = echoesOutOfStep;
    if (readWords(ReadBuffer, PhaseVerifying) != kTransferOk) return kVerifyReadBackFailed;
    int differing = firstDifference(pagerImage, ReadBuffer);
    if (differing != kNoDifference) {
        noteLinkFault(LinkFaultVerify, differing / 2);
        showStatus(kAttrStatus, kWriteFailure);
        if (echoesOutOfStep == outOfStep) return kVerifyMismatch;
        // A shifted read-back tells nothing about what the pager holds.
        noteLinkFault(LinkFaultOutOfStep, -1);
        return kVerifyReadBackFailed;
    }
    endSession();
    return kVerifyOk;
}

int writeAndVerify() {
    if (writeImageVerified() != kVerifyOk) return kWriteNotVerified;
    showAllFields();
    return kWriteVerified;
}
