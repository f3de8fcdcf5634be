// Byte-level commands of the pager protocol. The line is half duplex: every byte sent comes
// back as an echo before the pager answers, so each send is followed by one receive whose
// byte is dropped (and counted when it is late or not the byte sent: echoesOutOfStep).
#include "link/protocol.h"

#include <cstdio>

#include "image/image.h"
#include "link/serial_settings.h"
#include "link/status.h"
#include "link/uart.h"
#include "link/wait.h"
#include "platform/port_info.h"

namespace {

constexpr uint8_t kWriteCommand = 0x40;
constexpr int kHandshakeAttempts = 5;
constexpr int16_t kHandshakeWaitTicks = 3;

constexpr const char *kCheckingPassword = " Checking Password ...";
constexpr const char *kLinkFailure = " Can not Communicate with Pager !!! ";
constexpr const char *kBadVersion = " Unrecognized Pager Version !!! ";

// Whether the echo came; only a missing answer looks at it. An echo that is late or not the
// byte sent is counted (echoesOutOfStep): a read then came out of step with the pager.
bool readEcho(uint8_t sent) {
    uint8_t echo;
    bool came = receiveByte(&echo) == kByteReceived;
    if (!came || echo != sent) echoesOutOfStep++;
    return came;
}

bool sendWithEcho(uint8_t b) {
    sendByte(b);
    return readEcho(b);
}

// The PC hears its own bytes on the half-duplex line: without them the cable or the adapter
// is at fault, with them the pager.
void noteNoAnswer(bool echoed) {
    noteLinkFault(echoed ? LinkFaultNoAnswer : LinkFaultNoEcho, -1);
}

} // namespace

LinkFault linkFault = kNoLinkFault;
int echoesOutOfStep = 0;
PagerVersion pagerVersion = kNoPagerVersion;

void noteLinkFault(LinkFaultKind kind, int word) {
    linkFault = LinkFault{kind, word, 0, {}};
    if (kind == LinkFaultNone) return;
    static PortOpeners openers;
    portOpeners(serialSettings.port, &openers);
    linkFault.sharers = openers.count;
    if (openers.count > 0) linkFault.sharer = openers.holders[0];
}

void describeSharedPort(const PortHolder &first, int count, char *text, int size, ReasonForm form) {
    bool several = count > 1;
    char who[96];
    if (several)
        snprintf(who, sizeof who, "pid %d (%s) and %d more", first.pid, first.name, count - 1);
    else
        snprintf(who, sizeof who, "pid %d (%s)", first.pid, first.name);
    const char *them = several ? "them" : "it";
    const char *have = several ? "have" : "has";
    size_t n = static_cast<size_t>(size);
    int length = snprintf(text, n, "%s the port open and take%s its bytes: %s - close %s",
                          several ? "other programs have" : "another program has",
                          several ? "" : "s", who, them);
    if (form == ReasonFull && length < size) return;
    // The short form, for a narrow place such as kq57's report row: the first that fits.
    int limit = form == ReasonShort && kShortReasonColumns < size ? kShortReasonColumns : size - 1;
    if (snprintf(text, n, "%s %s the port open: close %s", who, have, them) <= limit) return;
    if (snprintf(text, n, "%s %s the port", who, have) <= limit) return;
    snprintf(text, n, "pid %d and %d more have the port", first.pid, count - 1);
}

namespace {

// Each kind's words, in full and short; a %d is the word. A short form says the same in fewer
// words, and is the full one where that fits behind the outcome on row 23 already.
struct LinkFaultText {
    LinkFaultKind kind;
    const char *full;
    const char *brief;
};
constexpr LinkFaultText kLinkFaultTexts[] = {
    {LinkFaultNone, "the pager did not answer", "the pager did not answer"},
    {LinkFaultNoEcho, "no echo from the line: check the cable and the adapter",
     "no echo: check the cable and the adapter"},
    {LinkFaultNoAnswer, "the line echoes but the pager did not answer: is it on and ready?",
     "no answer: is the pager on and ready?"},
    {LinkFaultWordMissing, "the pager did not send word %d", "the pager did not send word %d"},
    {LinkFaultWordDamaged, "word %d arrived damaged", "word %d arrived damaged"},
    {LinkFaultNotConfirmed, "the pager did not confirm word %d",
     "the pager did not confirm word %d"},
    {LinkFaultVerify, "word %d read back differs", "word %d read back differs"},
    {LinkFaultOutOfStep, "the read came out of step with the pager (an echo was late)",
     "out of step with the pager: an echo was late"},
    {LinkFaultEnding, "stopped before word %d: the program is being ended",
     "stopped before word %d: the program is ending"},
    {LinkFaultCannotWake, kCannotWakeReason, kCannotWakeCause},
};
static_assert(sizeof kLinkFaultTexts / sizeof kLinkFaultTexts[0] == LinkFaultKindCount,
              "every kind of link fault has its words");

} // namespace

void describeLinkFault(char *text, int size, ReasonForm form) {
    if (linkFault.sharers > 0) {
        describeSharedPort(linkFault.sharer, linkFault.sharers, text, size, form);
        return;
    }
    const LinkFaultText *t = &kLinkFaultTexts[0];
    for (const LinkFaultText &row : kLinkFaultTexts)
        if (row.kind == linkFault.kind) t = &row;
    snprintf(text, static_cast<size_t>(size), form == ReasonShort ? t->brief : t->full,
             linkFault.word);
}

int handshake() {
    uint8_t answer = 0xFF;
    bool echoed = false;
    for (int attempt = 0; attempt < kHandshakeAttempts; attempt++) {
        discardWaitingByte();
        waitTicks(kHandshakeWaitTicks);
        sendByte(kHandshakeByte);
        answer = 0xFF;
        if (receiveByte(&answer) == kByteReceived) echoed = true; // the echo, whatever it is
        answer = 0xFF;
        receiveByte(&answer);
        if (answer == kHandshakeByte) break;
    }
    waitTicks(kHandshakeWaitTicks);
    if (answer != kHandshakeByte) {
        noteNoAnswer(echoed);
        reportLinkFailure();
        return kHandshakeFailed;
    }
    discardWaitingByte();
    return kHandshakeOk;
}

int16_t openSession() {
    clearReportRow();
    noteLinkFault(LinkFaultNone, -1);
    pagerVersion = kNoPagerVersion;
    showStatus(kAttrStatus, kCheckingPassword);
    if (wakeUpPager() == kWakeUpImpossible) {
        noteLinkFault(LinkFaultCannotWake, -1);
        reportLinkFailure();
        return kSessionNoLink;
    }
    if (handshake() != kHandshakeOk) return kSessionNoLink;

    uint8_t p1 = pagerImage[kPasswordByte];
    uint8_t p2 = pagerImage[kPasswordByte + 1];
    bool echoed = sendWithEcho(kPasswordCommand);
    echoed |= sendWithEcho(p1);
    echoed |= sendWithEcho(p2);
    echoed |= sendWithEcho(p1 ^ 0xFF);
    echoed |= sendWithEcho(p2 ^ 0xFF);

    uint8_t reply1 = 0xFF;
    uint8_t reply2 = 0xFF;
    if (receiveByte(&reply1) != kByteReceived || receiveByte(&reply2) != kByteReceived) {
        noteNoAnswer(echoed);
        reportLinkFailure();
        return kSessionNoLink;
    }
    if (reply1 == kPasswordRefused && reply2 == kPasswordRefused) return kSessionPasswordRejected;

    uint8_t high = 0;
    uint8_t low = 0;
    if (readWord(kVersionWord, &high, &low) != kWordOk) return kSessionNoLink;
    bool skipVersion = reply1 == kVersionCheckSkipped && reply2 == kVersionCheckSkipped;
    pagerVersion = {.read = true, .checked = !skipVersion, .high = high, .low = low};
    if (!skipVersion && (high != kVersionHigh || low > kHighestVersionLow)) {
        reportBadVersion();
        return kSessionBadVersion;
    }
    return kSessionOpen;
}

static int wordMissing(int address) {
    noteLinkFault(LinkFaultWordMissing, address);
    reportLinkFailure();
    return kWordFailed;
}

int readWord(int address, uint8_t *high, uint8_t *low) {
    uint8_t command = static_cast<uint8_t>(kReadCommand + address);
    uint8_t check = command;
    sendWithEcho(command);

    uint8_t b;
    if (receiveByte(&b) != kByteReceived) return wordMissing(address);
    *high = b;
    check ^= b;
    if (receiveByte(&b) != kByteReceived) return wordMissing(address);
    *low = b;
    check ^= b;
    if (receiveByte(&b) != kByteReceived) return wordMissing(address);
    if (b != check) {
        // No acknowledgement: the pager is not told the word arrived.
        noteLinkFault(LinkFaultWordDamaged, address);
        return kWordFailed;
    }

    sendWithEcho(0x00);
    return kWordOk;
}

int writeWord(int address, uint8_t high, uint8_t low) {
    uint8_t command = static_cast<uint8_t>(kWriteCommand + address);
    uint8_t sum = command;
    sendWithEcho(command);
    sum = static_cast<uint8_t>(sum + high);
    sendWithEcho(high);
    sum = static_cast<uint8_t>(sum + low);
    sendWithEcho(low);

    uint8_t answer;
    if (receiveByte(&answer) == kByteReceived && answer == sum) return kWordOk;
    noteLinkFault(LinkFaultNotConfirmed, address);
    return kWordFailed;
}

void endSession() {
    sendByte(kEndByte); // its echo stays in the receiver until the next discard or set-up
}

void reportLinkFailure() {
    showStatus(kAttrStatus, kLinkFailure);
    waitSeconds(1);
    clearStatusLine();
    showPortProblem();
}

void reportBadVersion() {
    showStatus(kAttrStatus, kBadVersion);
    waitSeconds(1);
    clearStatusLine();
}
