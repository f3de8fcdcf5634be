// Pager link commands against the pager model: handshake, session opening with password and
// version check, word read and write, end of session.
#include "link_test_support.h"

#include "link/protocol.h"
#include "platform/port.h"

#include <algorithm>

using namespace linktest;

namespace {

const std::string kChecking = " Checking Password ...";

class LinkProtocol : public ::testing::Test {
  protected:
    void SetUp() override { resetLink(); }
    PagerModel *pager() { return simPager(1); }
    // Opens a session with the model's own password; returns the log index after it.
    size_t open() {
        EXPECT_EQ(openSession(), kSessionOpen);
        return logSize();
    }
};

TEST_F(LinkProtocol, HandshakeWithEcho) {
    uartSetup();
    settleLine();
    markStatusLine();
    size_t from = logSize();
    EXPECT_EQ(handshake(), kHandshakeOk);
    EXPECT_EQ(sentBytes(from), std::vector<uint8_t>{0x35});
    EXPECT_EQ(receivedBytes(from), (std::vector<uint8_t>{0x35, 0x35})); // echo, answer
    EXPECT_EQ(trimmed(rowText(kStatusRow)), "MARK");
}

TEST_F(LinkProtocol, HandshakeFailsWithoutEchoOrAnswer) {
    const struct {
        const char *name;
        bool silent, noEcho;
        uint64_t minTicks, maxTicks; // per attempt
    } cases[] = {
        // The answer is taken for the echo; the second receive times out.
        {"no echo", false, true, 6, 8},
        // A wait of three ticks and two receives of three to four ticks each.
        {"silent", true, false, 8, 11},
    };
    for (const auto &c : cases) {
        resetLink();
        uartSetup();
        settleLine();
        pager()->faults.silent = c.silent;
        pager()->faults.noEcho = c.noEcho;
        markStatusLine();
        size_t from = logSize();
        uint64_t start = simNowMicros();
        EXPECT_EQ(handshake(), kHandshakeFailed) << c.name;
        uint64_t took = simNowMicros() - start;
        EXPECT_EQ(sentBytes(from), std::vector<uint8_t>(5, 0x35)) << c.name;
        std::vector<uint64_t> t = sentTimes(from);
        for (size_t i = 1; i < t.size(); i++) {
            EXPECT_GE(t[i] - t[i - 1], c.minTicks * kTickMicros) << c.name;
            EXPECT_LE(t[i] - t[i - 1], c.maxTicks * kTickMicros + 1000) << c.name;
        }
        // Then three more ticks, the message for one second and a cleared status line.
        EXPECT_GE(took, (5 * c.minTicks + 2) * kTickMicros + 1000000) << c.name;
        EXPECT_LE(took, (5 * c.maxTicks + 3) * kTickMicros + 1000000) << c.name;
        EXPECT_TRUE(statusLineCleared()) << c.name;
    }
}

// Right after a set-up the calibration byte's echo is still on its way when the handshake
// discards the receiver; it then stands in for the echo of the handshake byte.
TEST_F(LinkProtocol, CalibrationEchoStandsInForAMissingEcho) {
    uartSetup();
    pager()->faults.noEcho = true;
    EXPECT_EQ(handshake(), kHandshakeOk);
    EXPECT_EQ(sentBytes(), (std::vector<uint8_t>{0x00, 0x35}));
}

TEST_F(LinkProtocol, OpenSessionSendsWakeUpHandshakeAndPassword) {
    pagerImage[56] = 0x12;
    pagerImage[57] = 0x34;
    pager()->password[0] = 0x12;
    pager()->password[1] = 0x34;
    EXPECT_EQ(openSession(), kSessionOpen);
    EXPECT_EQ(sentBytes(), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, // wake-up, calibration
                                                 0x35,                // handshake
                                                 0x80, 0x12, 0x34, 0xED, 0xCB, // password
                                                 0xAF, 0x00}));                // version word 47
    EXPECT_EQ(trimmed(rowText(kStatusRow)), trimmed(kChecking));
}

struct SessionCase {
    const char *name;
    void (*arrange)(PagerModel *m);
    int16_t result;
    const char *statusAfter; // nullptr: shown for a second, then cleared
    bool versionRead;
    const char *pausedOn = nullptr; // the message that stands during the one-second pause
};

constexpr uint8_t kReadVersion = kReadCommand + kVersionWord;

const SessionCase kSessionCases[] = {
    {.name = "accepted",
     .arrange = [](PagerModel *) {},
     .result = kSessionOpen,
     .statusAfter = " Checking Password ...",
     .versionRead = true},
    {.name = "silent",
     .arrange = [](PagerModel *m) { m->faults.silent = true; },
     .result = kSessionNoLink,
     .statusAfter = nullptr,
     .versionRead = false,
     .pausedOn = " Can not Communicate with Pager !!! "},
    // Wake-up, calibration, handshake and four password bytes get through, the fifth not.
    {.name = "no reply",
     .arrange = [](PagerModel *m) { m->faults.dropAfterBytes = 12; },
     .result = kSessionNoLink,
     .statusAfter = nullptr,
     .versionRead = false,
     .pausedOn = " Can not Communicate with Pager !!! "},
    {.name = "rejected",
     .arrange = [](PagerModel *m) { m->password[0] = 0x99; },
     .result = kSessionPasswordRejected,
     .statusAfter = " Checking Password ...",
     .versionRead = false},
    {.name = "version check byte wrong",
     .arrange = [](PagerModel *m) { m->faults.badCheckWord = 47; },
     .result = kSessionNoLink,
     .statusAfter = " Checking Password ...",
     .versionRead = true},
    {.name = "version 24",
     .arrange = [](PagerModel *m) { m->memory[47] = 0x3234; },
     .result = kSessionOpen,
     .statusAfter = " Checking Password ...",
     .versionRead = true},
    {.name = "version 2 and NUL",
     .arrange = [](PagerModel *m) { m->memory[47] = 0x3200; },
     .result = kSessionOpen,
     .statusAfter = " Checking Password ...",
     .versionRead = true},
    {.name = "version 25",
     .arrange = [](PagerModel *m) { m->memory[47] = 0x3235; },
     .result = kSessionBadVersion,
     .statusAfter = nullptr,
     .versionRead = true,
     .pausedOn = " Unrecognized Pager Version !!! "},
    {.name = "version 30",
     .arrange = [](PagerModel *m) { m->memory[47] = 0x3330; },
     .result = kSessionBadVersion,
     .statusAfter = nullptr,
     .versionRead = true,
     .pausedOn = " Unrecognized Pager Version !!! "},
    {.name = "reply 00 00 skips the version test",
     .arrange =
         [](PagerModel *m) {
             m->memory[47] = 0x3330;
             m->reply[0] = m->reply[1] = 0x00;
         },
     .result = kSessionOpen,
     .statusAfter = " Checking Password ...",
     .versionRead = true},
};

TEST_F(LinkProtocol, OpenSessionResults) {
    for (const SessionCase &c : kSessionCases) {
        resetLink();
        c.arrange(pager());
        markStatusLine();
        std::string paused;
        simSetPauseObserver(
            [](int, void *context) { *static_cast<std::string *>(context) = rowText(kStatusRow); },
            &paused);
        EXPECT_EQ(openSession(), c.result) << c.name;
        if (c.pausedOn) {
            std::string line(80, ' ');
            std::string text = c.pausedOn;
            line.replace((80 - text.size()) / 2 - 1, text.size(), text);
            EXPECT_EQ(paused, line) << c.name;
        } else {
            EXPECT_EQ(paused, "") << c.name;
        }
        std::vector<uint8_t> sent = sentBytes();
        bool readVersion = std::find(sent.begin(), sent.end(), kReadVersion) != sent.end();
        EXPECT_EQ(readVersion, c.versionRead) << c.name;
        EXPECT_EQ(std::count(sent.begin(), sent.end(), 0xC0), 0) << c.name; // no end byte
        if (c.statusAfter) {
            EXPECT_EQ(trimmed(rowText(kStatusRow)), trimmed(c.statusAfter)) << c.name;
        } else {
            EXPECT_TRUE(statusLineCleared()) << c.name;
        }
        if (c.result == kSessionNoLink && c.versionRead) { // a bad check byte: no acknowledgement
            EXPECT_EQ(sent.back(), kReadVersion) << c.name;
        }
        // The version word stays for the callers once it was read and passed its check byte.
        bool kept = c.versionRead && c.result != kSessionNoLink;
        EXPECT_EQ(pagerVersion.read, kept) << c.name;
        if (kept) {
            const PagerModel *m = pager();
            bool skipped =
                m->reply[0] == kVersionCheckSkipped && m->reply[1] == kVersionCheckSkipped;
            EXPECT_EQ(pagerVersion.checked, !skipped) << c.name;
            uint16_t word = m->memory[kVersionWord];
            EXPECT_EQ(pagerVersion.high, word >> 8) << c.name;
            EXPECT_EQ(pagerVersion.low, word & 0xFF) << c.name;
        }
    }
}

TEST_F(LinkProtocol, EachOpeningForgetsTheVersionOfTheLastOne) {
    EXPECT_EQ(openSession(), kSessionOpen);
    EXPECT_TRUE(pagerVersion.read);
    pager()->password[0] = 0x99;
    EXPECT_EQ(openSession(), kSessionPasswordRejected);
    EXPECT_FALSE(pagerVersion.read);
}

// The PC hears its own bytes: without them the cable is at fault, with them the pager.
TEST_F(LinkProtocol, AFailedOpeningTellsAMissingEchoFromAMissingAnswer) {
    const struct {
        const char *name;
        void (*arrange)();
        LinkFaultKind kind;
        const char *reason;
    } cases[] = {
        {"no far end", [] { simSetLinePeer(1, nullptr, nullptr); }, LinkFaultNoEcho,
         "no echo from the line: check the cable and the adapter"},
        {"a line that only echoes", [] { simPager(1)->faults.off = true; }, LinkFaultNoAnswer,
         "the line echoes but the pager did not answer: is it on and ready?"},
        // Wake-up, calibration, handshake and four password bytes come back, nothing more.
        {"no password reply", [] { simPager(1)->faults.dropAfterBytes = 12; }, LinkFaultNoAnswer,
         "the line echoes but the pager did not answer: is it on and ready?"},
    };
    for (const auto &c : cases) {
        resetLink();
        c.arrange();
        EXPECT_EQ(openSession(), kSessionNoLink) << c.name;
        EXPECT_EQ(linkFault.kind, c.kind) << c.name;
        char reason[81];
        describeLinkFault(reason, sizeof reason);
        EXPECT_STREQ(reason, c.reason) << c.name;
    }
}

// Another program that has the port open takes the line's bytes: that is the reason, in the
// short form where the long one does not fit (kq57's report row).
TEST_F(LinkProtocol, AFailureWithAnotherProgramOnThePortNamesIt) {
    resetLink();
    static PortOpeners openers;
    openers = PortOpeners{};
    openers.count = 1;
    openers.holders[0] = PortHolder{1234, "cat"};
    simSetPortOpeners(1, &openers);
    simSetLinePeer(1, nullptr, nullptr);
    EXPECT_EQ(openSession(), kSessionNoLink);
    EXPECT_EQ(linkFault.kind, LinkFaultNoEcho);
    char reason[128];
    describeLinkFault(reason, sizeof reason);
    EXPECT_STREQ(
        reason, "another program has the port open and takes its bytes: pid 1234 (cat) - close it");
    openers.holders[0] = PortHolder{123456, "minicom"};
    simSetPortOpeners(1, &openers);
    noteLinkFault(LinkFaultWordMissing, 5);
    char row[81];
    describeLinkFault(row, sizeof row);
    EXPECT_STREQ(row, "pid 123456 (minicom) has the port open: close it");
    simSetPortOpeners(1, nullptr);
    noteLinkFault(LinkFaultWordMissing, 5);
    describeLinkFault(row, sizeof row);
    EXPECT_STREQ(row, "the pager did not send word 5");
}

TEST_F(LinkProtocol, ReadWordWithWrongCheckByteSendsNoAcknowledgement) {
    size_t from = open();
    pager()->memory[5] = 0x4142;
    pager()->faults.badCheckWord = 5;
    markStatusLine();
    uint8_t high = 0, low = 0;
    EXPECT_EQ(readWord(5, &high, &low), kWordFailed);
    EXPECT_EQ(sentBytes(from), std::vector<uint8_t>{0x85});
    EXPECT_EQ(high, 0x41); // the bytes received stay in the places
    EXPECT_EQ(low, 0x42);
    EXPECT_EQ(trimmed(rowText(kStatusRow)), "MARK"); // no message

    from = logSize();
    pager()->faults.badCheckWord = -1;
    EXPECT_EQ(readWord(5, &high, &low), kWordOk);
    EXPECT_EQ(sentBytes(from), (std::vector<uint8_t>{0x85, 0x00}));
}

TEST_F(LinkProtocol, ReadWordTimeOutShowsTheLinkFailure) {
    open();
    pager()->faults.silent = true;
    markStatusLine();
    uint8_t high = 0x11, low = 0x22;
    EXPECT_EQ(readWord(7, &high, &low), kWordFailed);
    EXPECT_EQ(high, 0x11);
    EXPECT_TRUE(statusLineCleared());
}

TEST_F(LinkProtocol, WriteWordSendsCommandAndBytesAndChecksTheSum) {
    size_t from = open();
    markStatusLine();
    EXPECT_EQ(writeWord(2, 0x20, 0x20), kWordOk);
    EXPECT_EQ(sentBytes(from), (std::vector<uint8_t>{0x42, 0x20, 0x20}));
    EXPECT_EQ(receivedBytes(from), (std::vector<uint8_t>{0x42, 0x20, 0x20, 0x82}));
    EXPECT_EQ(pager()->memory[2], 0x2020);

    pager()->faults.badSumWord = 3;
    EXPECT_EQ(writeWord(3, 0xFF, 0xFF), kWordFailed);
    pager()->faults.silent = true;
    EXPECT_EQ(writeWord(4, 0x01, 0x02), kWordFailed);
    EXPECT_EQ(trimmed(rowText(kStatusRow)), "MARK"); // the caller reports
}

TEST_F(LinkProtocol, EndSessionWaitsForNothing) {
    size_t from = open();
    uint64_t start = simNowMicros();
    endSession();
    EXPECT_LT(simNowMicros() - start, 3 * byteTimeCount + 1000); // the pause before the byte
    EXPECT_EQ(sentBytes(from), std::vector<uint8_t>{0xC0});
    simAdvanceMicros(20000);
    EXPECT_EQ(portIn(0x3FD) & 0x01, 0x01); // its echo waits in the receiver
    discardWaitingByte();
    EXPECT_EQ(portIn(0x3FD) & 0x01, 0x00);
}

} // namespace
