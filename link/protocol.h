// Byte-level commands of the pager protocol.
#pragma once
#include <cstdint>

#include "platform/pc.h"        // ReasonForm
#include "platform/port_info.h" // PortHolder

// Bytes of the opening and the end, which kq57-prog check also looks for on the line.
constexpr uint8_t kHandshakeByte = 0x35;
constexpr uint8_t kPasswordCommand = 0x80;
constexpr uint8_t kReadCommand = 0x80; // + the word's address
constexpr int kVersionWord = 47;
constexpr uint8_t kEndByte = 0xC0;
// The reply to the password: both bytes kPasswordRefused, or both kVersionCheckSkipped.
constexpr uint8_t kPasswordRefused = 0xFF;
constexpr uint8_t kVersionCheckSkipped = 0x00;
// The versions this program takes: the character 2, then at most the character 4.
constexpr uint8_t kVersionHigh = '2';
constexpr uint8_t kHighestVersionLow = '4';

// Results of openSession.
constexpr int16_t kSessionOpen = 1;
constexpr int16_t kSessionNoLink = -1;
constexpr int16_t kSessionPasswordRejected = -2;
constexpr int16_t kSessionBadVersion = -3;

// Results of handshake: the pager answered, or not (the failure message shown).
constexpr int kHandshakeOk = 1;
constexpr int kHandshakeFailed = 0;
// Results of readWord and writeWord: read and acknowledged / the pager confirmed the sum, or
// failed.
constexpr int kWordOk = 1;
constexpr int kWordFailed = 0;

int handshake();
int16_t openSession();

// The version word the last opening read, for callers that show it: read is false until an
// opening got as far as reading it (and again from the start of each opening); checked is
// false when the pager's reply asked to skip the version check.
struct PagerVersion {
    bool read;
    bool checked;
    uint8_t high;
    uint8_t low;
};
constexpr PagerVersion kNoPagerVersion = {false, false, 0, 0};
extern PagerVersion pagerVersion;
int readWord(int address, uint8_t *high, uint8_t *low);
int writeWord(int address, uint8_t high, uint8_t low);
void endSession();
void reportLinkFailure();
void reportBadVersion();

// What the last failed exchange with the pager ran into, so that a command can tell the user
// afterwards. openSession starts it afresh.
enum LinkFaultKind {
    LinkFaultNone,
    LinkFaultNoEcho,       // nothing came back, not even the echo of the PC's own bytes
    LinkFaultNoAnswer,     // the line echoed, but no handshake answer or password reply came
    LinkFaultWordMissing,  // word: a read word did not come
    LinkFaultWordDamaged,  // word: a read word's check byte was wrong
    LinkFaultNotConfirmed, // word: a written word's sum did not come or was wrong
    LinkFaultVerify,       // word: the read-back differs from what was written
    LinkFaultOutOfStep,    // a read whose echoes came late or wrong, so its words may be shifted
    LinkFaultCannotWake,   // the device makes neither a break nor 110 bit/s: no wake-up went out
    LinkFaultEnding,       // word: stopped before it, as the program is being ended
    LinkFaultKindCount,    // not a fault: how many kinds there are
};
// Another program that had the port open when the fault came (sharers: how many) takes bytes
// off the line, which explains any fault: that is the reason given then.
struct LinkFault {
    LinkFaultKind kind;
    int word;
    int sharers;
    PortHolder sharer; // the first of them
};
constexpr LinkFault kNoLinkFault = {LinkFaultNone, -1, 0, {}};
extern LinkFault linkFault;
// Echoes that did not come in time, or came as another byte, since the start. The exchange
// goes on regardless; but after one the bytes may be taken one place off, and a word whose
// two bytes are equal still passes its check byte with a wrong value.
extern int echoesOutOfStep;
void noteLinkFault(LinkFaultKind kind, int word);
// linkFault in words: in full as kq57-prog says it ("no echo from the line: check the cable
// and the adapter"), or short for kq57's report row ("no echo: check the cable and the
// adapter"), in at most kShortReasonColumns for any word, pid and program name.
void describeLinkFault(char *text, int size, ReasonForm form = ReasonFull);
// "another program has the port open and takes its bytes: pid 1234 (cat) - close it", or
// short, where asked or where that does not fit in size, "pid 1234 (cat) has the port open:
// close it" (shorter still where even that does not fit: "pid 1234 (cat) has the port").
void describeSharedPort(const PortHolder &first, int count, char *text, int size,
                        ReasonForm form = ReasonFull);
