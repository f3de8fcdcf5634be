// F2 and F3: the read and write commands with their status messages, and the one prompt
// for the pager's old password when it rejects the image's password.
#include "app/commands.h"

#include "app/editor_state.h"
#include "app/screen.h"
#include "image/display.h"
#include "image/image.h"
#include "link/protocol.h"
#include "link/transfer.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "state/state_file.h"

namespace {

constexpr int kPasswordByte = 56;
constexpr int kPasswordDigits = 4;

constexpr const char *kReadingMessage = "  Reading from Pager ...  ";
constexpr const char *kWritingMessage = "   Writing to Pager  ...  ";
constexpr const char *kOldPasswordPrompt = " Error! Input Old PASSWORRD: ";
constexpr const char *kIncorrectPassword = " Incorrect PASSWORRD ";
constexpr const char *kReadOk = "  Read Pager OK !  ";
constexpr const char *kWriteError = " Write Pager error !!! ";
constexpr const char *kWriteOk = "  Write Pager OK !  ";

// Returns the result of the last openSession; the status line is cleared on failure.
int16_t openCommandSession(const char *message) {
    showStatus(kAttrStatus, message);
    int16_t r = openSession();
    if (r == kSessionPasswordRejected) {
        showStatus(kAttrStatus, kOldPasswordPrompt);
        r = promptOldPassword();
        if (r == kSessionPasswordRejected) {
            showStatus(kAttrStatus, kIncorrectPassword);
            clockPauseSeconds(1);
        }
    }
    if (r < 0) {
        clearStatusLine();
        return r;
    }
    showStatus(kAttrStatus, message);
    return r;
}

void completeCommand(const char *message) {
    showAllFields();
    conSetAttr(kAttrHighlight);
    showField(editorState.currentField);
    showStatus(kAttrStatus, message);
    conBell();
    clockPauseSeconds(1);
    clearStatusLine();
    editorState.cursorOffset = 0;
}

// The value of a typed password character, or -1 for a key that is not a digit or letter.
int passwordKeyValue(int code) {
    if (code >= '0' && code <= '9') return code - '0';
    if (code >= 'a' && code <= 'z') code -= 'a' - 'A';
    if (code >= 'A' && code <= 'Z') return code - 55;
    return -1;
}

} // namespace

int16_t promptOldPassword() {
    // Positions that Enter or Esc leave untyped count as 0.
    int positions[kPasswordDigits] = {0, 0, 0, 0};
    int typed = 0;
    while (typed < kPasswordDigits) {
        conFlush();
        int code = conReadKey();
        if (code == 13 || code == 27) break;
        if (code == 0) {
            conReadKey();
            continue;
        }
        int value = passwordKeyValue(code);
        if (value < 0) continue;
        positions[typed++] = value;
        conPutChar('*');
    }

    uint8_t saved[2] = {pagerImage[kPasswordByte], pagerImage[kPasswordByte + 1]};
    pagerImage[kPasswordByte] = static_cast<uint8_t>(16 * positions[0] + positions[1]);
    pagerImage[kPasswordByte + 1] = static_cast<uint8_t>(16 * positions[2] + positions[3]);
    int16_t r = openSession();
    pagerImage[kPasswordByte] = saved[0];
    pagerImage[kPasswordByte + 1] = saved[1];
    return r;
}

void readFromPager() {
    if (openCommandSession(kReadingMessage) < 0) return;
    if (readImage(ReadBuffer) < 0) {
        clearStatusLine();
        return;
    }
    endSession();
    for (int b = 0; b < kImageSize; b++) {
        ReadBuffer[b] &= UserMask[b];
        pagerImage[b] &= static_cast<uint8_t>(~UserMask[b]);
        pagerImage[b] |= ReadBuffer[b];
    }
    completeCommand(kReadOk);
}

void writeToPager() {
    if (openCommandSession(kWritingMessage) < 0) return;
    saveImage();
    if (writeAndVerify() == 1) {
        completeCommand(kWriteOk);
        return;
    }
    showStatus(kAttrStatus, kWriteError);
    clockPauseSeconds(1);
    clearStatusLine();
}
