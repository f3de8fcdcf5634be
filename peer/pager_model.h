// The pager's side of the programming line, as the tool sees it: an echo of every byte
// (the line is half duplex), the handshake answer, the password reply, word reads with
// their check byte and word writes with their sum byte. Used in-process by the simulated
// platform and behind a pseudo-terminal by kq57-sim. No allocation; plain data.
#pragma once
#include <cstdint>

struct PagerFaults {
    bool silent;            // nothing comes back, not even the echo
    bool noEcho;            // answers without echoing
    bool off;               // switched off: the line echoes the PC's bytes, nothing answers
    uint32_t lateMicros;    // every answer (not the echo) comes this much later
    int badCheckWord;       // -1, or the word whose read gets a wrong check byte
    int badSumWord;         // -1, or the word whose write gets a wrong sum byte
    int changedReadWord;    // -1, or the word that reads back changed after a write
    int32_t dropAfterBytes; // -1, or: after this many bytes received the pager goes silent
};

enum PagerEventKind {
    PagerEventNone,
    PagerEventWakeUp, // a zero byte outside a command (wake-up or calibration)
    PagerEventHandshake,
    PagerEventPassword, // accepted or not, value: the password sent
    PagerEventRead,     // word, value: the value answered
    PagerEventReadAck,  // word
    PagerEventWrite,    // word, value: the value written
    PagerEventEnd,
    PagerEventUnknown, // byte
};

// What the last byte the pager received made of it; the members its kind names hold.
struct PagerEvent {
    PagerEventKind kind = PagerEventNone;
    int word = 0;          // the word read, acknowledged or written
    uint16_t value = 0;    // the word's value; the password sent, its byte 1 high
    bool accepted = false; // the password
    uint8_t byte = 0;      // the byte no command begins with
};

// The pager's memory: words 0..kPagerWords - 1.
constexpr int kPagerWords = 64;

struct PagerModel {
    uint16_t memory[kPagerWords];
    uint8_t password[2]; // the pager's own password, as image bytes 56 and 57 (a write of
                         // word 28, those bytes, changes it as on the pager)
    uint8_t reply[2];    // the reply pair for an accepted password (00 00 skips the version test)
    PagerFaults faults;
    // Protocol state, private to pager_model.cpp.
    int state;
    uint8_t command;
    uint8_t collected[5];
    int collectedCount;
    bool sessionOpen;
    int32_t bytesReceived;
    bool writtenSinceRead[kPagerWords];
};

// One byte for the PC. delayMicros counts from the end of the byte that caused it (for the
// echo: 0) or from the previous output byte; the line timing itself comes on top.
struct PagerOutput {
    uint8_t byte;
    uint32_t delayMicros;
};

constexpr int kPagerMaxOutputs = 4;

// The built-in memory of a simulated pager: other user settings than the tool's default
// image, version word "24", password 0000.
void pagerInit(PagerModel *m);
void pagerSetFaultsNone(PagerFaults *f);

// Feeds one byte from the PC. Fills out[] with what the pager sends back (echo first) and
// returns the count; *event tells what the byte meant (for traces).
int pagerReceive(PagerModel *m, uint8_t byte, PagerOutput *out, PagerEvent *event);

// The line has been quiet for longer than the PC ever leaves it within a command
// (kPagerQuietMicros): a command cut off there is forgotten, as the PC that went away will
// start again with a new opening. A session in progress stays open. true: one was forgotten.
constexpr uint32_t kPagerQuietMicros = 1000000;
bool pagerLineQuiet(PagerModel *m);

// Readable text for a trace line, e.g. "read word 34", "write word 2 = 0x2020".
void pagerDescribe(const PagerEvent *event, char *text, int size);
