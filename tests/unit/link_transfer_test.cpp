// Whole-image read and write with verify against the pager model, checked byte for byte on
// the line against the expected command sequence.
#include "link_test_support.h"

#include "link/protocol.h"

#include <algorithm>

using namespace linktest;

namespace {

// The words that travel, in the order they travel.
const std::vector<int> kTransferredWords = {2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                            14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 28, 34,
                                            40, 41, 49, 50, 51, 52, 53, 55, 57, 58};
const std::vector<int> kPartlyMaskedWords = {34, 40, 41, 55};

const char *kReading = "  Reading from Pager ...  ";
const char *kWriting = "   Writing to Pager  ...  ";
const char *kVerifying = "    Write  verifing  ...  ";

bool isTransferred(int word) {
    return std::find(kTransferredWords.begin(), kTransferredWords.end(), word) !=
           kTransferredWords.end();
}

uint8_t pagerByte(const uint16_t *memory, int b) {
    return b % 2 == 0 ? static_cast<uint8_t>(memory[b / 2] >> 8)
                      : static_cast<uint8_t>(memory[b / 2]);
}

std::vector<uint8_t> readCommands(const std::vector<int> &words, bool lastAcknowledged = true) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < words.size(); i++) {
        out.push_back(static_cast<uint8_t>(0x80 + words[i]));
        if (i + 1 < words.size() || lastAcknowledged) out.push_back(0x00);
    }
    return out;
}

std::vector<int> wordsBefore(int k) {
    std::vector<int> out;
    for (int w : kTransferredWords)
        if (w < k) out.push_back(w);
    return out;
}

std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class LinkTransfer : public ::testing::Test {
  protected:
    void SetUp() override {
        resetLink();
        std::memcpy(pagerMemory, simPager(1)->memory, sizeof pagerMemory);
    }
    PagerModel *pager() { return simPager(1); }
    size_t open(const char *message) {
        EXPECT_EQ(openSession(), kSessionOpen);
        showStatus(kAttrStatus, message); // as the command does
        return logSize();
    }
    uint16_t pagerMemory[64];
    StatusRecorder status;
};

void expectProgressClimbs(const std::vector<int> &values, int last) {
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(values.front(), 3);
    for (size_t i = 1; i < values.size(); i++) EXPECT_GT(values[i], values[i - 1]);
    EXPECT_EQ(values.back(), last);
    for (int v : values) {
        bool valid = false;
        for (int n = 2; n < 64; n++) valid = valid || v == n * 100 / 64;
        EXPECT_TRUE(valid) << v;
    }
}

TEST_F(LinkTransfer, ReadImageFetchesExactlyTheTransferredWords) {
    size_t from = open(kReading);
    uint8_t destination[128];
    std::memset(destination, 0xEE, sizeof destination);
    status.start();
    EXPECT_EQ(readImage(destination), kTransferOk);
    status.stop();

    EXPECT_EQ(sentBytes(from), std::vector<uint8_t>{0x35} + readCommands(kTransferredWords));
    for (int b = 0; b < 128; b++) {
        uint8_t expected = isTransferred(b / 2) ? pagerByte(pagerMemory, b) & WireMask[b] : 0xEE;
        EXPECT_EQ(destination[b], expected) << "byte " << b;
    }
    EXPECT_EQ(destination[111], 0x00);
    EXPECT_EQ(destination[48], 0xEE); // address types are not transferred

    std::vector<int> progress = status.progress(kReading);
    progress.push_back(std::stoi(rowText(kStatusRow, 48, 50))); // after the last word
    EXPECT_EQ(rowText(kStatusRow, 48, 51), " 98%");
    expectProgressClimbs(progress, 98);
}

TEST_F(LinkTransfer, ReadImageFailureAtWordK) {
    for (int k : {2, 10, 34, 58}) {
        resetLink();
        size_t from = open(kReading);
        pager()->faults.badCheckWord = k;
        uint8_t destination[128];
        std::memset(destination, 0xEE, sizeof destination);
        status.texts.clear();
        status.start();
        EXPECT_EQ(readImage(destination), kTransferFailed) << k;
        status.stop();

        std::vector<int> before = wordsBefore(k);
        EXPECT_EQ(sentBytes(from), std::vector<uint8_t>{0x35} + readCommands(before) +
                                       std::vector<uint8_t>{static_cast<uint8_t>(0x80 + k)})
            << k;
        for (int b = 4; b < 128; b++) {
            bool fresh = isTransferred(b / 2) && b / 2 < k;
            uint8_t expected = fresh ? pagerByte(pagerMemory, b) & WireMask[b] : 0xEE;
            EXPECT_EQ(destination[b], expected) << "k " << k << " byte " << b;
        }
        std::vector<int> progress = status.progress(kReading);
        if (k == 2) {
            EXPECT_TRUE(progress.empty());
        } else {
            ASSERT_FALSE(progress.empty()) << k;
            EXPECT_LE(progress.back(), (k - 1) * 100 / 64) << k;
        }
        EXPECT_TRUE(statusLineCleared()) << k;
    }
}

TEST_F(LinkTransfer, WriteAndVerifyWholeSequence) {
    // User settings that differ from the pager's in every partly masked word.
    pagerImage[68] = 0x00; // polarity off
    pagerImage[69] = 0x30; // baud index 3
    pagerImage[80] = 0x40; // key tone on
    pagerImage[110] = 0x77;
    pagerImage[111] = 0x00;
    uint8_t before[128];
    std::memcpy(before, pagerImage, sizeof before);

    size_t from = open(kWriting);
    status.start();
    EXPECT_EQ(writeAndVerify(), kWriteVerified);
    status.stop();

    // The pager's own bits of the partly masked words are now in the image, nothing else.
    for (int b = 0; b < 128; b++) {
        uint8_t expected = before[b];
        if (std::count(kPartlyMaskedWords.begin(), kPartlyMaskedWords.end(), b / 2))
            expected = (before[b] & WireMask[b]) |
                       (pagerByte(pagerMemory, b) & static_cast<uint8_t>(~WireMask[b]));
        EXPECT_EQ(pagerImage[b], expected) << "byte " << b;
    }
    EXPECT_EQ(pagerImage[110], 0x77);
    EXPECT_EQ(pagerImage[111], pagerByte(pagerMemory, 111)); // kept from the pager
    EXPECT_NE(pagerImage[111], 0x00);

    std::vector<uint8_t> writes;
    for (int w : kTransferredWords) {
        writes.push_back(static_cast<uint8_t>(0x40 + w));
        writes.push_back(pagerImage[2 * w]);
        writes.push_back(pagerImage[2 * w + 1]);
    }
    EXPECT_EQ(sentBytes(from), std::vector<uint8_t>{0x35} + readCommands(kPartlyMaskedWords) +
                                   writes + std::vector<uint8_t>{0x35} +
                                   readCommands(kTransferredWords) + std::vector<uint8_t>{0xC0});
    for (int w : kTransferredWords)
        EXPECT_EQ(pager()->memory[w], pagerImage[2 * w] << 8 | pagerImage[2 * w + 1]) << w;
    for (int w = 2; w < 64; w++) {
        if (isTransferred(w)) continue;
        EXPECT_EQ(pager()->memory[w], pagerMemory[w]) << w;
    }

    std::vector<int> writing = status.progress(kWriting);
    ASSERT_FALSE(writing.empty());
    EXPECT_EQ(writing.front(), 3);
    std::vector<int> verifying = status.progress(kVerifying);
    expectProgressClimbs(verifying, 98); // seen as the end byte goes out
    EXPECT_EQ(rowText(kStatusRow, 27, 52), "    Write  verifing   98% ");
}

struct WriteFailure {
    const char *name;
    void (*arrange)(PagerModel *m);
    bool anyWrite;           // some write command went out
    bool verifyRead;         // the second handshake and read-back were made
    const char *statusAfter; // nullptr: cleared after the link failure message
    int16_t verified;        // what writeImageVerified tells
};

const WriteFailure kWriteFailures[] = {
    {"pre-read fails", [](PagerModel *m) { m->faults.badCheckWord = 40; }, false, false, nullptr,
     kVerifyWriteFailed},
    {"write fails", [](PagerModel *m) { m->faults.badSumWord = 20; }, true, false, nullptr,
     kVerifyWriteFailed},
    {"read-back fails", [](PagerModel *m) { m->faults.badCheckWord = 12; }, true, true, nullptr,
     kVerifyReadBackFailed},
    {"read-back differs", [](PagerModel *m) { m->faults.changedReadWord = 5; }, true, true,
     " Write failure !!! ", kVerifyMismatch},
};

TEST_F(LinkTransfer, WriteImageVerifiedTellsWhereItFailed) {
    open(kWriting);
    EXPECT_EQ(writeImageVerified(), kVerifyOk);
    for (const WriteFailure &c : kWriteFailures) {
        resetLink();
        open(kWriting);
        c.arrange(pager());
        EXPECT_EQ(writeImageVerified(), c.verified) << c.name;
    }
}

TEST_F(LinkTransfer, WriteAndVerifyFailures) {
    for (const WriteFailure &c : kWriteFailures) {
        resetLink();
        std::memcpy(pagerMemory, pager()->memory, sizeof pagerMemory);
        size_t from = open(kWriting);
        c.arrange(pager());
        EXPECT_EQ(writeAndVerify(), kWriteNotVerified) << c.name;

        std::vector<uint8_t> sent = sentBytes(from);
        EXPECT_EQ(std::count(sent.begin(), sent.end(), 0xC0), 0) << c.name; // session not ended
        bool anyWrite =
            std::any_of(sent.begin(), sent.end(), [](uint8_t b) { return b >= 0x42 && b <= 0x7F; });
        EXPECT_EQ(anyWrite, c.anyWrite) << c.name;
        // Handshake, four pre-reads, 34 writes: then the verify's handshake and first read.
        size_t verifyAt = 1 + 4 * 2 + kTransferredWords.size() * 3;
        bool verified =
            sent.size() > verifyAt + 1 && sent[verifyAt] == 0x35 && sent[verifyAt + 1] == 0x82;
        EXPECT_EQ(verified, c.verifyRead) << c.name;
        if (c.statusAfter) {
            EXPECT_EQ(trimmed(rowText(kStatusRow)), trimmed(c.statusAfter)) << c.name;
        } else {
            EXPECT_TRUE(statusLineCleared()) << c.name;
        }
    }
}

// A word that does not come is reported by the word's read and again by the transfer it
// belongs to: the link-failure message twice, a second each. A damaged word has no message of
// its own, so the transfer's stands alone.
TEST_F(LinkTransfer, AMissingWordShowsTheLinkFailureTwiceADamagedOneOnce) {
    struct Case {
        const char *name;
        bool write;   // the pre-read of a write, else a read
        bool missing; // the word does not come, else it comes damaged
        int pauses;
    };
    const Case cases[] = {
        {"read, word missing", false, true, 2},
        {"read, word damaged", false, false, 1},
        {"pre-read, word missing", true, true, 2},
        {"pre-read, word damaged", true, false, 1},
    };
    for (const Case &c : cases) {
        resetLink();
        open(c.write ? kWriting : kReading);
        if (c.missing)
            pager()->faults.dropAfterBytes = pager()->bytesReceived + 1; // the handshake only
        else
            pager()->faults.badCheckWord = c.write ? 34 : 2;
        std::vector<std::string> paused;
        simSetPauseObserver(
            [](int seconds, void *context) {
                static_cast<std::vector<std::string> *>(context)->push_back(
                    std::to_string(seconds) + trimmed(rowText(kStatusRow)));
            },
            &paused);
        int16_t r = c.write ? writeImage(pagerImage) : readImage(ReadBuffer);
        simSetPauseObserver(nullptr, nullptr);
        EXPECT_EQ(r, kTransferFailed) << c.name;
        EXPECT_EQ(paused, std::vector<std::string>(c.pauses, "1Can not Communicate with Pager !!!"))
            << c.name;
        EXPECT_TRUE(statusLineCleared()) << c.name;
    }
}

TEST_F(LinkTransfer, FailedPreReadKeepsWhatWasMergedAndWritesNothing) {
    size_t from = open(kWriting);
    pager()->faults.badCheckWord = 40;
    uint8_t before[128];
    std::memcpy(before, pagerImage, sizeof before);
    EXPECT_EQ(writeImage(pagerImage), kTransferFailed);
    EXPECT_EQ(sentBytes(from), (std::vector<uint8_t>{0x35, 0xA2, 0x00, 0xA8}));
    for (int b = 68; b <= 69; b++) // word 34 was merged
        EXPECT_EQ(pagerImage[b], (before[b] & WireMask[b]) | (pagerByte(pagerMemory, b) &
                                                              static_cast<uint8_t>(~WireMask[b])));
    for (int b : {80, 81, 82, 83, 110, 111}) EXPECT_EQ(pagerImage[b], before[b]) << b;
}

TEST_F(LinkTransfer, FailedWriteLeavesEarlierWordsWritten) {
    size_t from = open(kWriting);
    pager()->faults.badSumWord = 20;
    status.start();
    EXPECT_EQ(writeImage(pagerImage), kTransferFailed);
    status.stop();
    std::vector<uint8_t> sent = sentBytes(from);
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(sent[sent.size() - 3], 0x40 + 20); // the failing write is the last command
    for (int w : kTransferredWords) {
        uint16_t image = static_cast<uint16_t>(pagerImage[2 * w] << 8 | pagerImage[2 * w + 1]);
        EXPECT_EQ(pager()->memory[w], w <= 20 ? image : pagerMemory[w]) << w;
    }
    std::vector<int> progress = status.progress(kWriting);
    ASSERT_FALSE(progress.empty());
    EXPECT_LE(progress.back(), 19 * 100 / 64);
}

// What kq57-prog tells after a failed write: why, and what the pager now holds, with the
// pager's own word numbers.
struct HowFar {
    const char *name;
    void (*arrange)(PagerFaults *);
    const char *reason;
    const char *held;
    int16_t result; // of writeImageVerified
};
const HowFar kHowFar[] = {
    {"first word not confirmed", [](PagerFaults *f) { f->badSumWord = 2; },
     "the pager did not confirm word 2",
     "the pager may be partly written: 0 of 34 words written, word 2 may be; write again to "
     "complete it",
     kVerifyWriteFailed},
    {"second word not confirmed", [](PagerFaults *f) { f->badSumWord = 3; },
     "the pager did not confirm word 3",
     "the pager is partly written: 1 of 34 words written (word 2), word 3 may be; write again to "
     "complete it",
     kVerifyWriteFailed},
    {"word 5 not confirmed", [](PagerFaults *f) { f->badSumWord = 5; },
     "the pager did not confirm word 5",
     "the pager is partly written: 3 of 34 words written (words 2-4), word 5 may be; write again "
     "to complete it",
     kVerifyWriteFailed},
    {"past the gap: word 28", [](PagerFaults *f) { f->badSumWord = 28; },
     "the pager did not confirm word 28",
     "the pager is partly written: 22 of 34 words written (words 2-23), word 28 may be; write "
     "again to complete it",
     kVerifyWriteFailed},
    {"the last word", [](PagerFaults *f) { f->badSumWord = 58; },
     "the pager did not confirm word 58",
     "the pager is partly written: 33 of 34 words written (words 2-57), word 58 may be; write "
     "again to complete it",
     kVerifyWriteFailed},
    {"pre-read damaged", [](PagerFaults *f) { f->badCheckWord = 40; }, "word 40 arrived damaged",
     "nothing was written to the pager", kVerifyWriteFailed},
    {"read-back damaged", [](PagerFaults *f) { f->badCheckWord = 5; }, "word 5 arrived damaged",
     "all 34 words were written, but the read-back failed; verify the pager",
     kVerifyReadBackFailed},
};

TEST_F(LinkTransfer, AFailedWriteSaysHowFarItGot) {
    for (const HowFar &c : kHowFar) {
        resetLink();
        open(kWriting);
        c.arrange(&pager()->faults);
        EXPECT_EQ(writeImageVerified(), c.result) << c.name;
        char text[160];
        describeLinkFault(text, sizeof text);
        EXPECT_STREQ(text, c.reason) << c.name;
        describeWriteProgress(text, sizeof text);
        EXPECT_STREQ(text, c.held) << c.name;
    }
}

// The pager stores a word before it answers with its sum: after a wrong sum every word whose
// memory changed is one the text names as written or as one that may be, and every word it
// names as written holds what was sent.
TEST_F(LinkTransfer, AWordWhoseSumCameBackWrongIsNamedAsOneThatMayBeWritten) {
    for (int bad : {2, 5}) {
        resetLink();
        std::memcpy(pagerMemory, pager()->memory, sizeof pagerMemory);
        for (int w : kTransferredWords) // every word but the password differs from the pager's
            if (2 * w != kPasswordByte)
                pagerImage[2 * w + 1] = static_cast<uint8_t>(pagerByte(pagerMemory, 2 * w + 1) ^ 1);
        open(kWriting);
        pager()->faults.badSumWord = bad;
        EXPECT_EQ(writeImageVerified(), kVerifyWriteFailed);
        char text[160];
        describeWriteProgress(text, sizeof text);
        const std::string said = text;
        EXPECT_EQ(said.find("nothing was written"), std::string::npos) << said;
        const std::string maybe = ", word " + std::to_string(bad) + " may be;";
        EXPECT_NE(said.find(maybe), std::string::npos) << said;
        for (int w : kTransferredWords) {
            uint16_t sent = static_cast<uint16_t>(pagerImage[2 * w] << 8 | pagerImage[2 * w + 1]);
            bool changed = pager()->memory[w] != pagerMemory[w];
            bool namedWritten = w <= writeProgress.lastConfirmed;
            if (namedWritten) {
                EXPECT_EQ(pager()->memory[w], sent) << bad << " " << w;
            }
            if (changed) {
                EXPECT_TRUE(namedWritten || w == bad) << bad << " " << w << ": " << said;
            }
        }
        EXPECT_EQ(pager()->memory[bad], // the pager took the word whose sum came back wrong
                  static_cast<uint16_t>(pagerImage[2 * bad] << 8 | pagerImage[2 * bad + 1]));
    }
}

// The pager model behind a line on which the echo of one command byte comes late, after the
// receive time-out, from its second sending on (a PC that got no processor for a while: the
// read-back of a write is that command's second sending for a word that is also pre-read,
// the first for any other).
struct LateEcho {
    PagerModel *pager;
    uint8_t command;
    int sendingsLeft;
};
int lateEchoAnswer(void *context, uint8_t byte, uint64_t, SimAnswer *out, bool *firstIsEcho) {
    LateEcho *l = static_cast<LateEcho *>(context);
    PagerOutput answers[kPagerMaxOutputs];
    PagerEvent event;
    int n = pagerReceive(l->pager, byte, answers, &event);
    for (int i = 0; i < n; i++) out[i] = SimAnswer{answers[i].byte, answers[i].delayMicros};
    *firstIsEcho = true;
    if (byte == l->command && --l->sendingsLeft == 0) {
        *firstIsEcho = false;
        out[0].delayMicros += 5 * kTickMicros;
    }
    return n;
}
const SimLinePeer kLateEchoPeer = {lateEchoAnswer};

// A late echo puts the read-back one byte out of step; word 58 holds two equal bytes, so its
// check byte still fits and the pager seems to hold another value there. That is a link
// failure, not a pager that differs.
TEST_F(LinkTransfer, AReadBackOutOfStepIsALinkFailureNotAMismatch) {
    pagerImage[116] = 0x00;
    pagerImage[117] = 0x00;
    open(kWriting);
    LateEcho late = {pager(), 0x80 + 58, 1};
    simSetLinePeer(1, &kLateEchoPeer, &late);
    EXPECT_EQ(writeImageVerified(), kVerifyReadBackFailed);
    EXPECT_EQ(pager()->memory[58], 0x0000); // the pager holds what was written
    char text[160];
    describeLinkFault(text, sizeof text);
    EXPECT_STREQ(text, "the read came out of step with the pager (an echo was late)");
    describeWriteProgress(text, sizeof text);
    EXPECT_STREQ(text, "all 34 words were written, but the read-back failed; verify the pager");
}

} // namespace

// The system is about to end the program (Windows: the console closed during F3): the write
// stops between two words and the pager gets its end byte, so that it holds the words before
// the stop, its own after it, and its session is closed.
TEST_F(LinkTransfer, AnEndingProgramStopsTheWriteAfterAWholeWordAndEndsTheSession) {
    constexpr int kWordsWritten = 10;
    const int stoppedAt = kTransferredWords[kWordsWritten];
    size_t from = open(kWriting);
    simSetEndingSoonAfter(kWordsWritten); // asked before each word written
    EXPECT_EQ(writeImageVerified(), kVerifyWriteFailed);

    std::vector<uint8_t> sent = sentBytes(from);
    ASSERT_GE(sent.size(), 4u);
    EXPECT_EQ(sent.back(), 0xC0); // the end byte
    EXPECT_EQ(sent[sent.size() - 4], 0x40 + kTransferredWords[kWordsWritten - 1]);
    EXPECT_FALSE(pager()->sessionOpen);
    for (int w : kTransferredWords) {
        uint16_t image = static_cast<uint16_t>(pagerImage[2 * w] << 8 | pagerImage[2 * w + 1]);
        EXPECT_EQ(pager()->memory[w], w < stoppedAt ? image : pagerMemory[w]) << w;
    }
    char text[96];
    describeLinkFault(text, sizeof text);
    EXPECT_EQ(std::string(text),
              "stopped before word " + std::to_string(stoppedAt) + ": the program is being ended");
    describeWriteProgress(text, sizeof text);
    EXPECT_EQ(std::string(text), "the pager is partly written: 10 of 34 words written (words "
                                 "2-11); write again to complete it");
}

// F2 and the read-back of F3 stop the same way.
TEST_F(LinkTransfer, AnEndingProgramStopsTheReadAfterAWholeWord) {
    size_t from = open(kReading);
    simSetEndingSoonAfter(3);
    EXPECT_EQ(readImage(ReadBuffer), kTransferFailed);
    EXPECT_EQ(sentBytes(from),
              std::vector<uint8_t>{0x35} + readCommands({2, 3, 4}) + std::vector<uint8_t>{0xC0});
    EXPECT_FALSE(pager()->sessionOpen);
}
