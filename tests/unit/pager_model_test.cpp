// The pager model: byte sequences in, echo and answers out, for each command and fault.
#include "image/image.h"
#include "peer/pager_model.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Pairs hex digits into bytes and skips spaces wherever they stand, so "AF 32" and "AF32" give the
// same two bytes. A lone last digit is dropped, and characters other than hex digits and spaces
// are not rejected, so the tables must hold clean hex.
std::vector<uint8_t> hexBytes(const std::string &hex) {
    std::vector<uint8_t> bytes;
    unsigned value = 0;
    int digits = 0;
    for (char c : hex) {
        if (c == ' ') continue;
        // Setting bit 0x20 folds letters to lower case, so 'F' and 'f' both give 15. "AF" becomes
        // 10, then 10 * 16 + 15 = 175.
        value = value * 16 + (c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
        if (++digits == 2) {
            bytes.push_back(static_cast<uint8_t>(value));
            value = 0;
            digits = 0;
        }
    }
    return bytes;
}

std::string hexText(const std::vector<uint8_t> &bytes) {
    std::string text;
    // Room for the longest piece: a space, two digits and the terminating zero.
    char cell[4];
    for (uint8_t b : bytes) {
        // The separator goes in front of every byte but the first, so the text has no space at
        // either end and compares equal to a plainly written literal.
        std::snprintf(cell, sizeof cell, text.empty() ? "%02X" : " %02X", b);
        text += cell;
    }
    return text;
}

// What one call of feed() collected. The entries of out and delay with the same index belong to
// the same byte.
struct Fed {
    std::vector<uint8_t> out;    // everything the pager sent, in order
    std::vector<uint32_t> delay; // the delay of each output byte
    std::string lastEvent;       // description of the last byte that meant something
};

// Runs the bytes through the model one at a time. The state stays in m, so a second call goes on
// in the same session, while the returned Fed covers this call alone.
Fed feed(PagerModel *m, const std::string &hex) {
    Fed fed;
    for (uint8_t byte : hexBytes(hex)) {
        PagerOutput out[kPagerMaxOutputs];
        PagerEvent event;
        int count = pagerReceive(m, byte, out, &event);
        EXPECT_LE(count, kPagerMaxOutputs);
        for (int i = 0; i < count; i++) {
            fed.out.push_back(out[i].byte);
            fed.delay.push_back(out[i].delayMicros);
        }
        char text[64];
        pagerDescribe(&event, text, sizeof text);
        // A byte with an empty description leaves the previous text in place, so lastEvent can
        // come from a byte earlier than the last one fed.
        if (text[0]) fed.lastEvent = text;
    }
    return fed;
}

// Wake-up, calibration byte, handshake and the default password 0000: the PC's opening.
#define OPEN "00 00 00 00 00 00 00 35 80 00 00 FF FF "
// The macro is a literal, so table rows can join it with more bytes, as in OPEN "AF". This pointer
// serves calls that need nothing joined.
const char *const kOpen = OPEN;

// One row of the byte table. Both before and input go to the same freshly initialised model, so
// before sets the state in which input is judged.
struct ByteCase {
    const char *name;
    const char *before; // fed first, output ignored
    const char *input;
    const char *output; // echo and answers of input
    const char *event;  // description of the last meaningful byte
};

// Expected output interleaves echo and answers. A read is 0x80 + word and its check byte is the
// XOR of command and data: AF ^ 32 ^ 34 = A9 for word 47. A write is 0x40 + word and is answered
// by the low byte of the sum: 42 + 20 + 20 = 82 for word 2. The same byte can mean different
// things by state: 80 starts a password after the handshake but reads word 0 in a session, and 00
// is a wake-up, an acknowledgement or write data.
const ByteCase kByteCases[] = {
    {.name = "handshake", .before = "", .input = "35", .output = "35 35", .event = "handshake"},
    {.name = "wake-up bytes are only echoed",
     .before = "",
     .input = "00 00",
     .output = "00 00",
     .event = "wake-up"},
    {.name = "password accepted",
     .before = "00 35",
     .input = "80 00 00 FF FF",
     .output = "80 00 00 FF FF 01 01",
     .event = "password 0000 accepted"},
    {.name = "wrong password",
     .before = "00 35",
     .input = "80 12 34 ED CB",
     .output = "80 12 34 ED CB FF FF",
     .event = "password 1234 rejected"},
    {.name = "wrong complements",
     .before = "00 35",
     .input = "80 00 00 00 00",
     .output = "80 00 00 00 00 FF FF",
     .event = "password 0000 rejected"},
    {.name = "no session after a rejected password",
     .before = "00 35 80 12 34 ED CB",
     .input = "AF",
     .output = "AF",
     .event = "unknown byte 0xAF"},
    {.name = "password needs a handshake first",
     .before = "00",
     .input = "80 00 00 FF FF",
     .output = "80 00 00 FF FF",
     .event = "unknown byte 0xFF"},
    {.name = "read the version word",
     .before = OPEN,
     .input = "AF",
     .output = "AF 32 34 A9",
     .event = "read word 47 = 0x3234"},
    {.name = "read acknowledged",
     .before = OPEN,
     .input = "AF 00",
     .output = "AF 32 34 A9 00",
     .event = "acknowledge word 47"},
    {.name = "read word 34",
     .before = OPEN,
     .input = "A2",
     .output = "A2 95 5A 6D",
     .event = "read word 34 = 0x955A"},
    {.name = "0x80 in a session reads word 0",
     .before = OPEN,
     .input = "80",
     .output = "80 5A AA 70",
     .event = "read word 0 = 0x5AAA"},
    {.name = "write word 2",
     .before = OPEN,
     .input = "42 20 20",
     .output = "42 20 20 82",
     .event = "write word 2 = 0x2020"},
    {.name = "written word reads back",
     .before = OPEN "42 20 20",
     .input = "82 00",
     .output = "82 20 20 82 00",
     .event = "acknowledge word 2"},
    {.name = "zero data bytes are data",
     .before = OPEN,
     .input = "7F 00 00 BF",
     .output = "7F 00 00 7F BF 00 00 BF",
     .event = "read word 63 = 0x0000"},
    {.name = "handshake inside a session",
     .before = OPEN,
     .input = "35 A2",
     .output = "35 35 A2 95 5A 6D",
     .event = "read word 34 = 0x955A"},
    {.name = "unacknowledged read, next command",
     .before = OPEN "AF",
     .input = "35",
     .output = "35 35",
     .event = "handshake"},
    {.name = "end of session",
     .before = OPEN,
     .input = "C0 AF",
     .output = "C0 AF",
     .event = "unknown byte 0xAF"},
    {.name = "wake-up ends the session",
     .before = OPEN,
     .input = "00 AF",
     .output = "00 AF",
     .event = "unknown byte 0xAF"},
    {.name = "new session after end",
     .before = OPEN "C0",
     .input = OPEN,
     .output = "00 00 00 00 00 00 00 35 35 80 00 00 FF FF 01 01",
     .event = "password 0000 accepted"},
    {.name = "unknown byte",
     .before = "",
     .input = "12",
     .output = "12",
     .event = "unknown byte 0x12"},
    {.name = "write outside a session is unknown",
     .before = "",
     .input = "42",
     .output = "42",
     .event = "unknown byte 0x42"},
};

class PagerBytes : public testing::TestWithParam<ByteCase> {};

TEST_P(PagerBytes, AnswersAsThePcExpects) {
    const ByteCase &c = GetParam();
    PagerModel m;
    pagerInit(&m);
    feed(&m, c.before);
    Fed fed = feed(&m, c.input);
    // The expected text passes through hexBytes and hexText too, so spacing and letter case in the
    // table cannot cause a mismatch.
    EXPECT_EQ(hexText(fed.out), hexText(hexBytes(c.output)));
    EXPECT_EQ(fed.lastEvent, c.event);
    // With no fault set, neither echo nor answers may be delayed.
    for (uint32_t d : fed.delay) EXPECT_EQ(d, 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, PagerBytes, testing::ValuesIn(kByteCases),
                         [](const testing::TestParamInfo<ByteCase> &info) {
                             std::string name;
                             // GoogleTest accepts only letters, digits and underscores here, so
                             // "wake-up bytes" becomes "wake_up_bytes". The results must stay
                             // unique: two row names that differ only in punctuation would
                             // collide.
                             for (const char *p = info.param.name; *p; p++)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

TEST(PagerModel, WriteStoresTheWord) {
    PagerModel m;
    pagerInit(&m);
    feed(&m, kOpen);
    feed(&m, "41 AB CD");
    // 41 is 0x40 + 1, so the write goes to word 1, and the first data byte is the high half.
    EXPECT_EQ(m.memory[1], 0xABCD);
}

TEST(PagerModel, WritingThePasswordWordChangesThePassword) {
    PagerModel m;
    pagerInit(&m);
    feed(&m, kOpen);
    // 5C is 0x40 + 28, the word that holds the password. C0 then ends the session, so the next
    // bytes are taken as an opening.
    feed(&m, "5C 12 34 C0");
    EXPECT_EQ(feed(&m, "00 35 80 00 00 FF FF").lastEvent, "password 0000 rejected");
    // The rejected attempt left no session, so a fresh wake-up and handshake must come before the
    // second password. ED CB are the complements of 12 34.
    Fed fed = feed(&m, "00 35 80 12 34 ED CB");
    EXPECT_EQ(fed.lastEvent, "password 1234 accepted");
    EXPECT_EQ(hexText(fed.out), "00 35 35 80 12 34 ED CB 01 01");
}

TEST(PagerModel, ConfiguredPasswordAndReply) {
    PagerModel m;
    pagerInit(&m);
    // Set after pagerInit, which gives both fields their defaults. 67 89 in the input are the
    // complements of 98 76.
    m.password[0] = 0x98;
    m.password[1] = 0x76;
    m.reply[0] = 0x00;
    m.reply[1] = 0x00;
    Fed fed = feed(&m, "00 35 80 98 76 67 89");
    EXPECT_EQ(hexText(fed.out), "00 35 35 80 98 76 67 89 00 00");
    // A reply of 00 00 still means accepted: the session is open, because the read is answered.
    EXPECT_EQ(hexText(feed(&m, "AF").out), "AF 32 34 A9");
}

TEST(PagerModel, BuiltInMemory) {
    PagerModel m;
    pagerInit(&m);
    uint8_t bytes[128];
    for (int n = 0; n < 64; n++) {
        // Lays the words out high byte first, so word n fills bytes 2n and 2n + 1. Offset 4 below
        // is therefore word 2, and offset 90 is word 45.
        bytes[2 * n] = static_cast<uint8_t>(m.memory[n] >> 8);
        bytes[2 * n + 1] = static_cast<uint8_t>(m.memory[n]);
    }
    EXPECT_EQ(std::string(reinterpret_cast<char *>(bytes + 4), 14), "  SIM PAGER   ");
    EXPECT_EQ(std::string(reinterpret_cast<char *>(bytes + 18), 14), "READY FOR USE ");
    EXPECT_EQ(std::string(reinterpret_cast<char *>(bytes + 90), 8), "KQ5724OK");
    EXPECT_EQ(std::string(reinterpret_cast<char *>(bytes + 100), 8), "12345678");
    EXPECT_EQ(m.memory[28], 0x0000);
    EXPECT_EQ(m.password[0], 0x00);
    EXPECT_EQ(m.password[1], 0x00);
    EXPECT_EQ(m.reply[0], 0x01);
    EXPECT_EQ(m.reply[1], 0x01);
    EXPECT_EQ(bytes[83] & 0x0F, 9); // contrast
    EXPECT_FALSE(m.faults.silent || m.faults.noEcho);
    EXPECT_EQ(m.faults.lateMicros, 0u);
    // -1 stands for no word, since 0 is a valid word number.
    EXPECT_EQ(m.faults.badCheckWord, -1);
    EXPECT_EQ(m.faults.badSumWord, -1);
    EXPECT_EQ(m.faults.changedReadWord, -1);
    EXPECT_EQ(m.faults.dropAfterBytes, -1);
    // A write must keep the pager's own bits of the partly masked words: there are some.
    for (int word : {34, 40, 41, 55}) {
        // Collects the bits set outside WireMask in both halves of the word. The & with a byte
        // value removes the high bits that ~ sets when its operand is widened to int.
        int own = (bytes[2 * word] & ~WireMask[2 * word]) |
                  (bytes[2 * word + 1] & ~WireMask[2 * word + 1]);
        EXPECT_NE(own, 0) << "word " << word;
    }
    // A read visibly changes the form: many travelling user bits differ from the default.
    int differing = 0;
    // Counts bytes, not bits: a byte with three differing bits adds one.
    for (int b = 0; b < 128; b++)
        if ((bytes[b] ^ DefaultImage[b]) & UserMask[b] & WireMask[b]) differing++;
    EXPECT_GT(differing, 40);
    // Byte 68 is the high half of word 34. That word reads as 0x955A, so its top bit is set and
    // the default image must have it clear.
    EXPECT_NE((bytes[68] ^ DefaultImage[68]) & 0x80, 0); // polarity
    EXPECT_NE((bytes[69] ^ DefaultImage[69]) & 0x30, 0); // baud
    EXPECT_NE((bytes[80] ^ DefaultImage[80]) & 0x40, 0); // key tone
    EXPECT_NE((bytes[81] ^ DefaultImage[81]) & 0x02, 0); // AIR program
    EXPECT_NE((bytes[82] ^ DefaultImage[82]) & 0x04, 0); // column mapping
}

// Faults: each one changes exactly what it names.

PagerModel openedWith(void (*setup)(PagerFaults *)) {
    PagerModel m;
    pagerInit(&m);
    // Must follow pagerInit, which resets the faults. No bytes are fed here: a test that needs a
    // session sends the opening itself.
    setup(&m.faults);
    return m;
}

TEST(PagerFaults, SilentSendsNothingButStillListens) {
    PagerModel m = openedWith([](PagerFaults *f) { f->silent = true; });
    EXPECT_TRUE(feed(&m, kOpen).out.empty());
    EXPECT_TRUE(feed(&m, "42 20 20 AF").out.empty());
    EXPECT_EQ(m.memory[2], 0x2020);
}

TEST(PagerFaults, NoEchoSendsOnlyAnswers) {
    PagerModel m = openedWith([](PagerFaults *f) { f->noEcho = true; });
    // The 35 is the answer to the handshake, not its echo, and 01 01 is the password reply.
    EXPECT_EQ(hexText(feed(&m, kOpen).out), "35 01 01");
    EXPECT_EQ(hexText(feed(&m, "AF 00 42 20 20").out), "32 34 A9 82");
}

TEST(PagerFaults, OffOnlyEchoesAndKeepsNoState) {
    PagerModel m = openedWith([](PagerFaults *f) { f->off = true; });
    // The 35 comes back once instead of twice and no 01 01 follows, so the bytes are echoed
    // without being understood.
    EXPECT_EQ(hexText(feed(&m, kOpen).out), "00 00 00 00 00 00 00 35 80 00 00 FF FF");
    EXPECT_EQ(hexText(feed(&m, "42 41 42 AF").out), "42 41 42 AF");
    EXPECT_NE(m.memory[2], 0x4142);
}

TEST(PagerFaults, LateAnswersDelayOnlyTheFirstAnswerByte) {
    PagerModel m = openedWith([](PagerFaults *f) { f->lateMicros = 250000; });
    Fed fed = feed(&m, "35");
    EXPECT_EQ(hexText(fed.out), "35 35");
    EXPECT_EQ(fed.delay, (std::vector<uint32_t>{0, 250000}));
    // Continues from the handshake fed above and opens the session for the next exchange.
    feed(&m, "80 00 00 FF FF");
    fed = feed(&m, "AF 00 42 20 20");
    EXPECT_EQ(hexText(fed.out), "AF 32 34 A9 00 42 20 20 82");
    // The delay falls on 32, the first byte of the read answer, and on 82, the sole answer to the
    // write. Echoes and later answer bytes have none.
    EXPECT_EQ(fed.delay, (std::vector<uint32_t>{0, 250000, 0, 0, 0, 0, 0, 0, 250000}));
}

// A damaged answer at its own word only, after the opening: the faulty exchange, then the same
// exchange at the next word, which stays right.
struct DamageCase {
    const char *name;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*setup)(PagerFaults *);
    const char *input, *output;         // at the word the fault names
    const char *nextInput, *nextOutput; // at the next word
};

// The damaged byte is the complement of the right one: 6D becomes 92 and 82 becomes 7D. The data
// bytes before it stay correct.
const DamageCase kDamageCases[] = {
    {.name = "BadCheck",
     .setup = [](PagerFaults *f) { f->badCheckWord = 34; },
     .input = "A2",
     .output = // right: 6D
     "A2 95 5A 92",
     .nextInput = "A3",
     .nextOutput = "A3 11 22 90"},
    {.name = "BadSum",
     .setup = [](PagerFaults *f) { f->badSumWord = 2; },
     .input = "42 20 20",
     .output = // right: 82
     "42 20 20 7D",
     .nextInput = "43 20 20",
     .nextOutput = "43 20 20 83"},
};

class PagerDamage : public testing::TestWithParam<DamageCase> {};

TEST_P(PagerDamage, OnlyAtItsWord) {
    const DamageCase &c = GetParam();
    PagerModel m = openedWith(c.setup);
    feed(&m, kOpen);
    EXPECT_EQ(hexText(feed(&m, c.input).out), c.output);
    // Uses the same model with the fault still set, so a fault that spread to other words would
    // show here.
    EXPECT_EQ(hexText(feed(&m, c.nextInput).out), c.nextOutput);
}

INSTANTIATE_TEST_SUITE_P(Table, PagerDamage, testing::ValuesIn(kDamageCases),
                         [](const testing::TestParamInfo<DamageCase> &info) {
                             return std::string(info.param.name);
                         });

TEST(PagerFaults, ChangedReadBackOnceAfterAWrite) {
    PagerModel m = openedWith([](PagerFaults *f) { f->changedReadWord = 3; });
    feed(&m, kOpen);
    EXPECT_EQ(hexText(feed(&m, "83 00").out), "83 53 49 99 00"); // not yet written
    // The write to word 2 comes after the one to word 3, so the pending change must survive a
    // write elsewhere.
    feed(&m, "43 20 20 42 41 42");
    // DF is the complement of the written 20. The check byte is computed over the changed data, 83
    // ^ DF ^ DF = 83, so only comparing with what was written reveals the change.
    EXPECT_EQ(hexText(feed(&m, "83 00").out), "83 DF DF 83 00"); // changed, check consistent
    EXPECT_EQ(hexText(feed(&m, "83 00").out), "83 20 20 83 00"); // next read is right again
    EXPECT_EQ(hexText(feed(&m, "82 00").out), "82 41 42 81 00"); // other words unaffected
    // The fault alters the answer, not the stored word.
    EXPECT_EQ(m.memory[3], 0x2020);
}

TEST(PagerFaults, DropAfterBytes) {
    PagerModel m = openedWith([](PagerFaults *f) { f->dropAfterBytes = 5; });
    // The limit counts received bytes, not sent ones: five bytes in give six out, because the
    // handshake is both echoed and answered. The sixth byte gets nothing, not even an echo.
    EXPECT_EQ(hexText(feed(&m, "00 35 80 00 00 FF FF").out), "00 35 35 80 00 00");
    // A new opening does not bring the pager back.
    EXPECT_TRUE(feed(&m, "00 35").out.empty());
}

} // namespace

// The PC went away in the middle of a write (a pulled adapter, a killed program) and comes back
// with a new opening. Where the wake-up reaches the pager as breaks it never gets those zeros
// as bytes; either way a half-received command must not take the next bytes as its data.
TEST(PagerModel, ACommandCutOffByALongQuietIsDropped) {
    PagerModel m;
    pagerInit(&m);
    feed(&m, kOpen);
    uint16_t before = m.memory[18];
    feed(&m, "52"); // write word 18: the command byte, then the line goes quiet
    // Without this call the two zeros of the new opening would complete the write to word 18 and
    // draw its sum byte as an answer.
    pagerLineQuiet(&m);
    Fed fed = feed(&m, "00 00 35 80 00 00 FF FF");
    EXPECT_EQ(m.memory[18], before);
    EXPECT_EQ(fed.lastEvent, "password 0000 accepted");
    EXPECT_EQ(hexText(fed.out), "00 00 35 35 80 00 00 FF FF 01 01");
}

TEST(PagerModel, AQuietLineBetweenCommandsChangesNothing) {
    PagerModel m;
    pagerInit(&m);
    feed(&m, kOpen);
    pagerLineQuiet(&m);
    // No command was half received, so the quiet line must leave the session open. Otherwise A2
    // would be an unknown byte.
    EXPECT_EQ(feed(&m, "A2").lastEvent, "read word 34 = 0x955A");
}
