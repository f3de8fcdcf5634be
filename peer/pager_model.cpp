// The pager's side of the programming line. One byte in, up to four bytes out: the echo
// (always first) and the answer of the command that the byte completed.
#include "peer/pager_model.h"

#include <cstdio>
#include <cstring>

namespace {

enum PagerState {
    StateIdle,      // waiting for a command byte
    StateHandshook, // idle, and the last command was a handshake: 0x80 may be the password
    StatePassword,  // collecting the four password bytes
    StateWrite,     // collecting the two data bytes of a write
    StateAck,       // a word was read: a 0x00 acknowledgement is expected
};

constexpr uint8_t kHandshake = 0x35;
constexpr uint8_t kPassword = 0x80;
constexpr uint8_t kRead = 0x80;   // + the word: 0x80..0xBF
constexpr uint8_t kWrite = 0x40;  // + the word: 0x40..0x7F
constexpr uint8_t kZero = 0x00;   // a wake-up byte, and the acknowledgement of a read
constexpr int kPasswordWord = 28; // the password field of the memory (image bytes 56 and 57)
constexpr uint8_t kEnd = 0xC0;
constexpr uint16_t kChangedReadXor = 0xFFFF; // flips every bit, so any mask sees the change

// Built-in memory as image bytes (word n = bytes 2n, 2n+1). User settings differ from the
// tool's default image so that a read visibly changes the form; the pager-own bits of the
// partly masked words 34, 40, 41 and 55 are set so that a write must keep them.
const uint8_t kSimMemory[128] = {
    0x5A, 0xAA, 0x3C, 0xC3,                                     // words 0, 1
    ' ',  ' ',  'S',  'I',  'M',  ' ',  'P',  'A',  'G',  'E',  // title "  SIM PAGER   "
    'R',  ' ',  ' ',  ' ',                                      //
    'R',  'E',  'A',  'D',  'Y',  ' ',  'F',  'O',  'R',  ' ',  // welcome "READY FOR USE "
    'U',  'S',  'E',  ' ',                                      //
    0x07, 0x65, 0x43, 0x21,                                     // address 1 7654321 on
    0x02, 0x00, 0x00, 0x01,                                     // address 2 2000001 on
    0x00, 0x00, 0x01, 0x00,                                     // address 3 0000100 on
    0x81, 0x99, 0x99, 0x99,                                     // address 4 1999999 off
    0x88, 0x88, 0x00, 0x00, 0x88, 0x88, 0x00, 0x00,             // address types
    0x00, 0x00,                                                 // password 0000 (word 28)
    0xAB, 0xCD, 0x92, 0x83, 0x75, 0x68, 0x5C, 0x00, 0xB5, 0x00, // 58..67
    0x95, 0x5A,                         // word 34: polarity set, baud index 1, own bits 15 / 4A
    0x11, 0x22, 0x33, 0x44, 0x55, 0x66, // 70..75
    0x02, 0x08, 0x03, 0x00,             // 76..79
    0xB0, 0xAD, // word 40: key tone off, manual on, AIR off, own bits B0 / A9
    0x39, 0x49, // word 41: column mapping off, row on, contrast 9, own bits 31
    0x26, 0x13, 0x87, 0x0A, 0x02, 0x01,                         // 84..89
    'K',  'Q',  '5',  '7',  '2',  '4',  'O',  'K',              // model, version "24"
    0x01, 0x02,                                                 // word 49
    '1',  '2',  '3',  '4',  '5',  '6',  '7',  '8',              // AIR password
    0xFF, 0x03,                                                 // word 54
    0x11, 0x5C,                                                 // word 55: own low byte 5C
    0x5A, 0xC3,                                                 // word 56
    0xA5, 0x5A, 0x00, 0x01,                                     // words 57, 58
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 118..127
};
static_assert(sizeof(kSimMemory) == 128);

int addOutput(PagerOutput *out, int count, uint8_t byte, uint32_t delay) {
    out[count].byte = byte;
    out[count].delayMicros = delay;
    return count + 1;
}

// Adds an answer byte: the first answer byte of a command carries the late-answer delay.
int addAnswer(const PagerModel *m, PagerOutput *out, int count, bool first, uint8_t byte) {
    return addOutput(out, count, byte, first ? m->faults.lateMicros : 0);
}

int finishPassword(PagerModel *m, PagerOutput *out, int count, PagerEvent *event) {
    const uint8_t *p = m->collected;
    bool ok = p[0] == m->password[0] && p[1] == m->password[1] && p[2] == (p[0] ^ 0xFF) &&
              p[3] == (p[1] ^ 0xFF);
    uint8_t r0 = ok ? m->reply[0] : 0xFF;
    uint8_t r1 = ok ? m->reply[1] : 0xFF;
    count = addAnswer(m, out, count, true, r0);
    count = addAnswer(m, out, count, false, r1);
    m->sessionOpen = ok;
    m->state = StateIdle;
    *event = {.kind = PagerEventPassword,
              .value = static_cast<uint16_t>(p[0] << 8 | p[1]),
              .accepted = ok};
    return count;
}

int finishWrite(PagerModel *m, PagerOutput *out, int count, PagerEvent *event) {
    int word = m->command - kWrite;
    uint8_t high = m->collected[0];
    uint8_t low = m->collected[1];
    uint8_t sum = static_cast<uint8_t>(m->command + high + low);
    if (word == m->faults.badSumWord) sum ^= 0xFF;
    count = addAnswer(m, out, count, true, sum);
    m->memory[word] = static_cast<uint16_t>(high << 8 | low);
    m->writtenSinceRead[word] = true;
    if (word == kPasswordWord) { // a write of the password field sets the pager's new password
        m->password[0] = high;
        m->password[1] = low;
    }
    m->state = StateIdle;
    *event = {.kind = PagerEventWrite, .word = word, .value = m->memory[word]};
    return count;
}

int answerRead(PagerModel *m, uint8_t command, PagerOutput *out, int count, PagerEvent *event) {
    int word = command - kRead;
    uint16_t value = m->memory[word];
    if (word == m->faults.changedReadWord && m->writtenSinceRead[word]) value ^= kChangedReadXor;
    m->writtenSinceRead[word] = false;
    uint8_t high = static_cast<uint8_t>(value >> 8);
    uint8_t low = static_cast<uint8_t>(value);
    uint8_t check = command ^ high ^ low;
    if (word == m->faults.badCheckWord) check ^= 0xFF;
    count = addAnswer(m, out, count, true, high);
    count = addAnswer(m, out, count, false, low);
    count = addAnswer(m, out, count, false, check);
    m->command = command;
    m->state = StateAck;
    *event = {.kind = PagerEventRead, .word = word, .value = value};
    return count;
}

// A byte that starts a command (or is a wake-up byte, or unknown).
int startCommand(PagerModel *m, uint8_t byte, PagerOutput *out, int count, PagerEvent *event) {
    if (byte == kZero) {
        m->sessionOpen = false;
        m->state = StateIdle;
        *event = {.kind = PagerEventWakeUp};
    } else if (byte == kHandshake) {
        count = addAnswer(m, out, count, true, kHandshake);
        m->state = StateHandshook;
        *event = {.kind = PagerEventHandshake};
    } else if (byte == kPassword && !m->sessionOpen && m->state == StateHandshook) {
        m->command = byte;
        m->collectedCount = 0;
        m->state = StatePassword;
    } else if (m->sessionOpen && byte >= kRead && byte < kRead + kPagerWords) {
        count = answerRead(m, byte, out, count, event);
    } else if (m->sessionOpen && byte >= kWrite && byte < kWrite + kPagerWords) {
        m->command = byte;
        m->collectedCount = 0;
        m->state = StateWrite;
    } else if (byte == kEnd) {
        m->sessionOpen = false;
        m->state = StateIdle;
        *event = {.kind = PagerEventEnd};
    } else {
        *event = {.kind = PagerEventUnknown, .byte = byte};
    }
    return count;
}

} // namespace

void pagerSetFaultsNone(PagerFaults *f) {
    f->silent = false;
    f->noEcho = false;
    f->off = false;
    f->lateMicros = 0;
    f->badCheckWord = -1;
    f->badSumWord = -1;
    f->changedReadWord = -1;
    f->dropAfterBytes = -1;
}

void pagerInit(PagerModel *m) {
    std::memset(m, 0, sizeof *m);
    for (int n = 0; n < kPagerWords; n++)
        m->memory[n] = static_cast<uint16_t>(kSimMemory[2 * n] << 8 | kSimMemory[2 * n + 1]);
    m->password[0] = kSimMemory[56];
    m->password[1] = kSimMemory[57];
    m->reply[0] = 0x01;
    m->reply[1] = 0x01;
    pagerSetFaultsNone(&m->faults);
    m->state = StateIdle;
}

int pagerReceive(PagerModel *m, uint8_t byte, PagerOutput *out, PagerEvent *event) {
    *event = {};
    m->bytesReceived++;
    if (m->faults.dropAfterBytes >= 0 && m->bytesReceived > m->faults.dropAfterBytes) return 0;

    int count = 0;
    if (!m->faults.noEcho) count = addOutput(out, count, byte, 0);
    if (m->faults.off) return m->faults.silent ? 0 : count;

    switch (m->state) {
    case StatePassword:
        m->collected[m->collectedCount++] = byte;
        if (m->collectedCount == 4) count = finishPassword(m, out, count, event);
        break;
    case StateWrite:
        m->collected[m->collectedCount++] = byte;
        if (m->collectedCount == 2) count = finishWrite(m, out, count, event);
        break;
    case StateAck:
        m->state = StateIdle;
        if (byte == kZero) {
            *event = {.kind = PagerEventReadAck, .word = m->command - kRead};
            break;
        }
        // No acknowledgement (the PC saw a bad check byte): this byte is the next command.
        count = startCommand(m, byte, out, count, event);
        break;
    default: count = startCommand(m, byte, out, count, event); break;
    }
    return m->faults.silent ? 0 : count;
}

void pagerDescribe(const PagerEvent *e, char *text, int size) {
    if (size <= 0) return;
    switch (e->kind) {
    case PagerEventNone: text[0] = '\0'; break;
    case PagerEventWakeUp: std::snprintf(text, size, "wake-up"); break;
    case PagerEventHandshake: std::snprintf(text, size, "handshake"); break;
    case PagerEventPassword:
        std::snprintf(text, size, "password %04X %s", e->value,
                      e->accepted ? "accepted" : "rejected");
        break;
    case PagerEventRead:
        std::snprintf(text, size, "read word %d = 0x%04X", e->word, e->value);
        break;
    case PagerEventReadAck: std::snprintf(text, size, "acknowledge word %d", e->word); break;
    case PagerEventWrite:
        std::snprintf(text, size, "write word %d = 0x%04X", e->word, e->value);
        break;
    case PagerEventEnd: std::snprintf(text, size, "end of session"); break;
    case PagerEventUnknown: std::snprintf(text, size, "unknown byte 0x%02X", e->byte); break;
    }
}

bool pagerLineQuiet(PagerModel *m) {
    if (m->state != StatePassword && m->state != StateWrite && m->state != StateAck) return false;
    m->state = StateIdle;
    return true;
}
