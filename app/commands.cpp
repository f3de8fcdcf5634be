// F2 and F3: the read and write commands with their status messages, and the one prompt
// for the pager's old password when it rejects the image's password.
#include "app/commands.h"

#include "app/screen.h"
#include "image/display.h"
#include "image/editor_state.h"
#include "image/image.h"
#include "image/old_password.h"
#include "link/protocol.h"
#include "link/serial_settings.h"
#include "link/session.h"
#include "link/transfer.h"
#include "link/wait.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/port.h"
#include "platform/port_info.h"
#include "state/state_file.h"

#include <cstdio>

namespace {

constexpr const char *kReadingMessage = "  Reading from Pager ...  ";
constexpr const char *kWritingMessage = "   Writing to Pager  ...  ";
constexpr const char *kOldPasswordPrompt = " Error! Input Old PASSWORRD: ";
constexpr const char *kIncorrectPassword = " Incorrect PASSWORRD ";
constexpr const char *kReadOk = "  Read Pager OK !  ";
constexpr const char *kWriteError = " Write Pager error !!! ";
constexpr const char *kWriteOk = "  Write Pager OK !  ";

} // namespace

void describeCommandFailure(int16_t sessionResult, ReasonForm form, char *text, int size) {
    if (portProblem(serialSettings.port, text, size, form)) return;
    if (sessionResult == kSessionPasswordRejected) {
        snprintf(text, size, "the pager rejected the password");
        return;
    }
    if (sessionResult == kSessionBadVersion) {
        snprintf(text, size, "the pager's version is not supported");
        return;
    }
    describeLinkFault(text, size, form);
}

namespace {

// Row 23 keeps the outcome until the next command, for a user who looked away meanwhile:
// "Last write: failed at 12:03:41 - the pager did not confirm word 20".
void reportOutcome(const char *command, bool ok, int16_t sessionResult) {
    TimeOfDay now;
    clockTimeOfDay(&now);
    char reason[kScreenColumns + 1] = "";
    char shortReason[kScreenColumns + 1] = "";
    if (!ok) {
        describeCommandFailure(sessionResult, ReasonFull, reason, sizeof reason);
        describeCommandFailure(sessionResult, ReasonShort, shortReason, sizeof shortReason);
    }
    char row[kScreenColumns + 1];
    formatOutcome(row, sizeof row, command, now, ok ? nullptr : reason, shortReason);
    showReport(row);
}

// Returns the result of the last openSession; the status line is cleared on failure.
int16_t openCommandSession(const char *message) {
    showStatus(kAttrStatus, message);
    int16_t r = openSession();
    if (r == kSessionPasswordRejected) {
        showStatus(kAttrStatus, kOldPasswordPrompt);
        r = openSessionWithPromptedPassword();
        if (r == kSessionPasswordRejected) {
            showStatus(kAttrStatus, kIncorrectPassword);
            waitSeconds(1);
        }
    }
    if (r != kSessionOpen) {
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
    waitSeconds(1);
    clearStatusLine();
    editorState.cursorOffset = 0;
}

} // namespace

void formatOutcome(char *row, int size, const char *command, const TimeOfDay &at,
                   const char *reason, const char *shortReason) {
    size_t n = static_cast<size_t>(size);
    int head = snprintf(row, n, "Last %s: %s at %02d:%02d:%02d", command,
                        reason != nullptr ? "failed" : "OK", at.hour, at.minute, at.second);
    if (reason == nullptr || head < 0 || head >= size) return;
    int room = (kReportColumns < size - 1 ? kReportColumns : size - 1) - head;
    int full = snprintf(row + head, n - static_cast<size_t>(head), " - %s", reason);
    if (full <= room) return;
    snprintf(row + head, static_cast<size_t>(room + 1), " - %s", shortReason);
}

int16_t openSessionWithPromptedPassword() {
    // Positions that Enter or Esc leave untyped count as 0.
    int positions[kOldPasswordLength] = {0, 0, 0, 0};
    int typed = 0;
    // Nothing has been transferred yet: a user who gives up here may end the program.
    conReleaseSignals();
    while (typed < kOldPasswordLength) {
        conFlush();
        int code = conReadKey();
        if (code == kKeyEnter || code == kKeyEsc) break;
        if (code == kKeyExtended) {
            conReadKey();
            continue;
        }
        int value = oldPasswordValue(code);
        if (value == kNotPasswordCharacter) continue;
        positions[typed++] = value;
        conPutChar('*');
    }
    conHoldSignals();

    uint8_t password[2];
    oldPasswordBytes(positions, password);
    return openSessionWithPassword(password);
}

namespace {

void readCommand() {
    int16_t session = openCommandSession(kReadingMessage);
    if (session != kSessionOpen) {
        reportOutcome("read", false, session);
        return;
    }
    if (readImage(ReadBuffer) != kTransferOk) {
        clearStatusLine();
        reportOutcome("read", false, session);
        return;
    }
    endSession();
    mergeUnderUserMask(pagerImage, ReadBuffer);
    reportOutcome("read", true, session);
    completeCommand(kReadOk);
}

void writeCommand() {
    int16_t session = openCommandSession(kWritingMessage);
    if (session != kSessionOpen) {
        reportOutcome("write", false, session);
        return;
    }
    saveImage();
    if (writeAndVerify() == kWriteVerified) {
        reportOutcome("write", true, session);
        completeCommand(kWriteOk);
        return;
    }
    reportOutcome("write", false, session);
    showStatus(kAttrStatus, kWriteError);
    waitSeconds(1);
    clearStatusLine();
}

} // namespace

// A transfer cannot be cut short from the keyboard: Ctrl-C, Ctrl-Z or a SIGTERM meanwhile takes
// effect once the pager is written and verified, the session ended and the result shown.
void readFromPager() {
    conHoldSignals();
    readCommand();
    conReleaseSignals();
}

void writeToPager() {
    conHoldSignals();
    writeCommand();
    conReleaseSignals();
}
