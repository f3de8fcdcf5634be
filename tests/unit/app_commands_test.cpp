// F2 and F3 against the in-process pager model: the read merge, the write with its state
// file save, the completion and failure paths, and the prompt for the old password.
#include "app/commands.h"
#include "app/editor.h"
#include "app_test_support.h"
#include "link/protocol.h"
#include "peer/pager_model.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

using namespace apptest;

namespace {

constexpr int kStartField = 3, kStartOffset = 4;

// The pager's memory as image bytes.
void pagerBytes(uint8_t *bytes) {
    const PagerModel *m = simPager(1);
    for (int n = 0; n < 64; n++) {
        bytes[2 * n] = static_cast<uint8_t>(m->memory[n] >> 8);
        bytes[2 * n + 1] = static_cast<uint8_t>(m->memory[n]);
    }
}

using BytePair = std::pair<uint8_t, uint8_t>;

// Every password command on COM1: 0x80 followed by two bytes and their complements.
std::vector<std::pair<uint8_t, uint8_t>> passwordsSent() {
    const SimLineByte *log;
    int count = simLineLog(1, &log);
    std::vector<uint8_t> out;
    for (int i = 0; i < count; i++)
        if (log[i].toPager) out.push_back(log[i].byte);
    std::vector<std::pair<uint8_t, uint8_t>> found;
    for (size_t i = 0; i + 4 < out.size(); i++)
        if (out[i] == 0x80 && out[i + 3] == (out[i + 1] ^ 0xFF) &&
            out[i + 4] == (out[i + 2] ^ 0xFF))
            found.emplace_back(out[i + 1], out[i + 2]);
    return found;
}

class Commands : public ::testing::Test {
  protected:
    void SetUp() override {
        resetProgram();
        dir_.reset(); // leave the previous directory before making the next one
        dir_ = std::make_unique<StateDirectory>();
        drawMainScreen();
        editorEnter();
        for (int i = 0; i < kStartField; i++) pushExtended(kScanDown);
        for (int i = 0; i < kStartField; i++) ASSERT_TRUE(editorStep());
        editorState.cursorOffset = kStartOffset;
    }
    void press(int scan) {
        pushExtended(scan);
        ASSERT_TRUE(editorStep());
    }
    // The image the state file holds, unscrambled and unmerged.
    void savedImage(uint8_t *image) {
        std::string file = dir_->readFile();
        ASSERT_EQ(file.size(), static_cast<size_t>(kStateFileSize));
        ASSERT_EQ(decodeImageSection(
                      reinterpret_cast<const uint8_t *>(file.data()) + kImageSectionOffset, image),
                  kStateOk);
    }
    void expectSuccessEnd() {
        EXPECT_EQ(simBellCount(), 1);
        EXPECT_EQ(editorState.currentField, kStartField);
        EXPECT_EQ(editorState.cursorOffset, 0);
        EXPECT_EQ(rowTextUtf8(22), std::string(80, ' '));
        for (int i = 0; i < kFieldCount; i++)
            EXPECT_EQ(fieldAttr(i), i == kStartField ? kAttrHighlight : kAttrValue)
                << "field " << i;
    }
    void expectFailureEnd() {
        EXPECT_EQ(simBellCount(), 0);
        EXPECT_EQ(editorState.cursorOffset, kStartOffset);
        EXPECT_EQ(rowTextUtf8(22), std::string(80, ' '));
    }
    std::unique_ptr<StateDirectory> dir_;
};

TEST_F(Commands, ReadTakesOnlyTheUserBitsFromThePager) {
    for (int b = 70; b <= 75; b++) pagerImage[b] = 0xEE; // user bits that never travel
    pagerImage[81] |= 0x01;
    pagerImage[83] = 0xA5; // high nibble is the tool's own
    uint8_t before[kImageSize], pager[kImageSize];
    std::memcpy(before, pagerImage, kImageSize);
    pagerBytes(pager);
    std::string fileBefore = dir_->readFile();

    press(kScanF2);

    for (int b = 0; b < kImageSize; b++) {
        uint8_t want = static_cast<uint8_t>((before[b] & ~UserMask[b]) |
                                            (pager[b] & WireMask[b] & UserMask[b]));
        EXPECT_EQ(pagerImage[b], want) << "byte " << b;
    }
    EXPECT_EQ(std::memcmp(pagerImage + 48, before + 48, 10), 0) << "types and password";
    EXPECT_EQ(pagerImage[83] >> 4, 0xA);
    EXPECT_EQ(pagerImage[83] & 0x0F, pager[83] & 0x0F);
    for (int b = 70; b <= 75; b++) EXPECT_EQ(pagerImage[b], 0) << "byte " << b;
    EXPECT_EQ(pagerImage[81] & 0x01, 0);
    EXPECT_EQ(std::memcmp(pagerImage + 4, pager + 4, 14), 0) << "title taken from the pager";

    expectSuccessEnd();
    EXPECT_EQ(fieldText(fieldIndex(FieldTitleLine), 14),
              std::string(reinterpret_cast<const char *>(pager + 4), 14));
    EXPECT_EQ(dir_->readFile(), fileBefore) << "a read never writes the state file";
    uint8_t pagerAfter[kImageSize];
    pagerBytes(pagerAfter);
    EXPECT_EQ(std::memcmp(pager, pagerAfter, kImageSize), 0);
}

TEST_F(Commands, ReadWithoutAPagerChangesNothing) {
    simSetLineConnected(1, false);
    uint8_t before[kImageSize];
    std::memcpy(before, pagerImage, kImageSize);
    press(kScanF2);
    EXPECT_EQ(std::memcmp(before, pagerImage, kImageSize), 0);
    expectFailureEnd();
    EXPECT_EQ(fieldAttr(kStartField), kAttrHighlight);
}

// Row 23 centred, as the report row shows it.
std::string reportRow(const std::string &text) {
    std::string row(80, ' ');
    row.replace((80 - text.size()) / 2, text.size(), text);
    return row;
}

TEST_F(Commands, AFailedLinkSaysWhatIsWrongWithThePortUntilTheNextSession) {
    simSetLineConnected(1, false);
    press(kScanF2);
    EXPECT_EQ(rowTextUtf8(23),
              reportRow("Last read: failed at 10:00:05 - COM1 (simulated): not connected"));
    EXPECT_EQ(conCell(41, 23).attr, kAttrFrame);

    simSetLineConnected(1, true);
    press(kScanF2);
    EXPECT_EQ(rowTextUtf8(23), reportRow("Last read: OK at 10:00:09"));
    expectSuccessEnd();
}

// The outcome stays on row 23 through editing and goes with the next command, F1 included.
TEST_F(Commands, TheLastOutcomeStaysUntilTheNextCommand) {
    press(kScanF3);
    std::string ok = reportRow("Last write: OK at 10:00:10");
    EXPECT_EQ(rowTextUtf8(23), ok);
    simPushKey('7');
    pushExtended(kScanDown);
    simPushKey('+');
    for (int i = 0; i < 3; i++) ASSERT_TRUE(editorStep());
    EXPECT_EQ(rowTextUtf8(23), ok);
    press(kScanF1);
    EXPECT_EQ(rowTextUtf8(23), std::string(80, ' '));
}

// After every failure row 23 keeps the command, the time and the cause: in full where the row
// has room, else in short.
TEST_F(Commands, TheReportRowSaysWhyACommandFailed) {
    struct Case {
        const char *what;
        int scan;
        void (*fault)(PagerFaults *);
        const char *reason; // as row 23 shows it, or its start
    };
    const Case cases[] = {
        {"silent line", kScanF2, [](PagerFaults *f) { f->silent = true; },
         "no echo: check the cable and the adapter"},
        {"silent line", kScanF3, [](PagerFaults *f) { f->silent = true; },
         "no echo: check the cable and the adapter"},
        {"pager off", kScanF3, [](PagerFaults *f) { f->off = true; },
         "no answer: is the pager on and ready?"},
        {"unconfirmed word", kScanF3, [](PagerFaults *f) { f->badSumWord = 20; },
         "the pager did not confirm word 20"},
        {"damaged read", kScanF2, [](PagerFaults *f) { f->badCheckWord = 20; },
         "word 20 arrived damaged"},
        {"verify", kScanF3, [](PagerFaults *f) { f->changedReadWord = 12; },
         "word 12 read back differs"},
        {"stops answering", kScanF2, [](PagerFaults *f) { f->dropAfterBytes = 60; },
         "the pager did not send word "},
        {"no line", kScanF3, nullptr, "COM1 (simulated): not connected"},
    };
    for (const Case &c : cases) {
        SetUp();
        if (c.fault != nullptr)
            c.fault(&simPager(1)->faults);
        else
            simSetLineConnected(1, false);
        press(c.scan);
        std::string row = rowTextUtf8(23);
        std::string want = std::string("^ *Last ") + (c.scan == kScanF2 ? "read" : "write") +
                           ": failed at [0-9]{2}:[0-9]{2}:[0-9]{2} - ";
        EXPECT_TRUE(std::regex_search(row, std::regex(want))) << c.what << ": " << row;
        EXPECT_NE(row.find(std::string(" - ") + c.reason), std::string::npos)
            << c.what << ": " << row;
    }
}

// Every reason, at its longest (the highest word, 23:59:59, the highest pid and a program name
// of the 15 characters the kernel keeps), fits behind "Last read" or "Last write", the time and
// " - " in row 23's 78 columns, whole: in full where it fits, else in its short form, which
// always does.
TEST_F(Commands, EveryReasonAtItsLongestFitsBehindTheOutcome) {
    constexpr int kLastWord = kImageSize / 2 - 1;
    constexpr int kHighestPid = 4194304; // the kernel's limit for pid_max
    const TimeOfDay at = {23, 59, 59, 99};
    struct Source {
        std::string what;
        int16_t session;
        LinkFault fault;
        bool portDown;
    };
    std::vector<Source> sources;
    for (int kind = 0; kind < LinkFaultKindCount; kind++) {
        LinkFault fault = kNoLinkFault;
        fault.kind = static_cast<LinkFaultKind>(kind);
        fault.word = kLastWord;
        sources.push_back({"link fault " + std::to_string(kind), kSessionNoLink, fault, false});
        // Another program on the port, alone or among many, explains any fault.
        fault.sharer = PortHolder{kHighestPid, "fifteen-letters"};
        for (int sharers : {1, 2, 999}) {
            fault.sharers = sharers;
            sources.push_back({"link fault " + std::to_string(kind) + " with " +
                                   std::to_string(sharers) + " on the port",
                               kSessionNoLink, fault, false});
        }
    }
    sources.push_back({"password", kSessionPasswordRejected, kNoLinkFault, false});
    sources.push_back({"version", kSessionBadVersion, kNoLinkFault, false});
    sources.push_back({"port", kSessionNoLink, kNoLinkFault, true});
    int shortened = 0;
    for (const Source &s : sources) {
        resetGlobals();
        linkFault = s.fault;
        simSetLineConnected(1, !s.portDown);
        char full[kScreenColumns + 1];
        char brief[kScreenColumns + 1];
        describeCommandFailure(s.session, ReasonFull, full, sizeof full);
        describeCommandFailure(s.session, ReasonShort, brief, sizeof brief);
        EXPECT_LE(static_cast<int>(std::strlen(brief)), kShortReasonColumns)
            << s.what << ": " << brief;
        for (const char *command : {"read", "write"}) {
            char row[kScreenColumns + 1];
            formatOutcome(row, sizeof row, command, at, full, brief);
            std::string head = std::string("Last ") + command + ": failed at 23:59:59 - ";
            std::string text = row;
            EXPECT_LE(static_cast<int>(text.size()), kReportColumns) << s.what << ": " << text;
            ASSERT_EQ(text.compare(0, head.size(), head), 0) << s.what << ": " << text;
            EXPECT_LE(head.size(), sizeof kLongestOutcomeStart - 1) << head;
            std::string cause = text.substr(head.size());
            EXPECT_TRUE(cause == full || cause == brief) << s.what << ": " << text;
            if (cause != full) shortened++;
        }
    }
    EXPECT_GT(shortened, 0); // the long ones took their short forms
    char row[kScreenColumns + 1];
    formatOutcome(row, sizeof row, "read", at, nullptr, "");
    EXPECT_STREQ(row, "Last read: OK at 23:59:59");
}

// An adapter that refuses the break and does not make 110 bit/s: the reason is longer than the
// row, so the row keeps its cause after the command and the time.
TEST_F(Commands, TheReportRowSaysWhenTheAdapterCannotWakeThePager) {
    simSetLineBreakFrom(1, 1047);
    simSetLineRefusesBreak(1, false);
    press(kScanF2);
    std::string row = rowTextUtf8(23);
    EXPECT_NE(row.find("Last read: failed at 10:00:0"), std::string::npos) << row;
    EXPECT_NE(row.find(" - the adapter cannot send a break or 110 bit/s "), std::string::npos)
        << row;
    expectFailureEnd();
}

// Every exchange with the pager runs with the ending signals held; afterwards they act again.
TEST_F(Commands, TransfersRunWithTheSignalsHeld) {
    for (int scan : {kScanF2, kScanF3}) {
        int lowest = 99;
        simSetPortObserver(
            [](void *context) {
                int *low = static_cast<int *>(context);
                if (simSignalHoldDepth() < *low) *low = simSignalHoldDepth();
            },
            &lowest);
        press(scan);
        simSetPortObserver(nullptr, nullptr);
        EXPECT_EQ(lowest, 1) << "scan " << scan;
        EXPECT_EQ(simSignalHoldDepth(), 0) << "scan " << scan;
    }
}

TEST_F(Commands, WriteSavesTheImageAndProgramsThePager) {
    std::memcpy(pagerImage + 4, "WRITTEN TITLE!", 14);
    uint8_t before[kImageSize], saved[kImageSize], pager[kImageSize];
    std::memcpy(before, pagerImage, kImageSize);

    press(kScanF3);

    savedImage(saved);
    EXPECT_EQ(std::memcmp(saved, before, kImageSize), 0);
    pagerBytes(pager);
    EXPECT_EQ(std::memcmp(pager + 4, "WRITTEN TITLE!", 14), 0);
    for (int b = 4; b < kImageSize; b++)
        EXPECT_EQ(pager[b] & WireMask[b], pagerImage[b] & WireMask[b]) << "byte " << b;
    expectSuccessEnd();
}

// The image is saved before the write's pre-read merges the pager's own bits into it: the
// first F3 after an F2 saves the start-up values of the bits outside the WireMask (bytes
// 68, 69, 80-82, 111), a second F3 those the pre-read brought. The pager gets the same words
// both times. Start-up takes only the user's bits from the file, so the two files start the
// program alike but for bit 0 of byte 81, the one user bit the pre-read brings.
TEST_F(Commands, TheImageIsSavedAsItStandsBeforeThePreRead) {
    PagerModel *pager = simPager(1);
    pager->memory[34] = 0x7FCF;                                                     // bytes 68, 69
    pager->memory[40] = 0xBFF9;                                                     // bytes 80, 81
    pager->memory[41] = static_cast<uint16_t>(0xF300 | (pager->memory[41] & 0xFF)); // byte 82
    pager->memory[55] = 0x005A;                                                     // byte 111
    const int bytes[] = {68, 69, 80, 81, 82, 111};
    const uint8_t owned[] = {0x7F, 0xCF, 0xBF, 0xF9, 0xF3, 0xFF}; // the pager's own bits
    const uint8_t atStart[] = {0x00, 0x00, 0xB0, 0x00, 0x12, 0x00};
    const uint8_t fromPager[] = {0x7F, 0xCF, 0xBF, 0xF9, 0xF3, 0x5A};

    press(kScanF2);
    uint8_t first[kImageSize], second[kImageSize], pagerFirst[kImageSize], pagerSecond[kImageSize];
    press(kScanF3);
    savedImage(first);
    pagerBytes(pagerFirst);
    press(kScanF3);
    savedImage(second);
    pagerBytes(pagerSecond);

    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(first[bytes[i]] & owned[i], atStart[i]) << "first F3, byte " << bytes[i];
        EXPECT_EQ(second[bytes[i]] & owned[i], fromPager[i]) << "second F3, byte " << bytes[i];
    }
    EXPECT_EQ(std::memcmp(pagerFirst, pagerSecond, kImageSize), 0);
    uint8_t startFirst[kImageSize], startSecond[kImageSize];
    std::memcpy(startFirst, DefaultImage, kImageSize);
    std::memcpy(startSecond, DefaultImage, kImageSize);
    mergeUnderUserMask(startFirst, first);
    mergeUnderUserMask(startSecond, second);
    for (int b = 0; b < kImageSize; b++)
        EXPECT_EQ(startFirst[b] ^ startSecond[b], b == 81 ? 0x01 : 0x00) << "byte " << b;
}

TEST_F(Commands, FailedWriteIsReportedButTheStateFileIsAlreadyWritten) {
    simPager(1)->faults.badSumWord = 2; // the very first word written
    std::memcpy(pagerImage + 4, "NEVER ARRIVES ", 14);
    uint8_t before[kImageSize], saved[kImageSize];
    std::memcpy(before, pagerImage, kImageSize);

    press(kScanF3);

    savedImage(saved);
    EXPECT_EQ(std::memcmp(saved, before, kImageSize), 0);
    expectFailureEnd();
}

// Set by the death test's child before it runs the write.
uint8_t pagerBeforeWrite[kImageSize];
void reportPagerAtExit() {
    uint8_t now[kImageSize];
    pagerBytes(now);
    std::fprintf(stderr, "pager %s\n",
                 std::memcmp(now, pagerBeforeWrite, kImageSize) == 0 ? "untouched" : "written");
}

TEST_F(Commands, NoWordIsWrittenWhenTheStateFileCannotBeSaved) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::remove(kStateFileName);
    EXPECT_EXIT(
        {
            pagerBytes(pagerBeforeWrite);
            std::atexit(reportPagerAtExit);
            writeToPager();
        },
        ::testing::ExitedWithCode(1), "pager untouched");
}

struct PromptCase {
    const char *name;
    const char *keys;    // typed after the prompt appears; '\x01' stands for kScanNoAction
    uint8_t password[2]; // what the keys make; the pager's own password when accepted
    bool accepted;
};

const PromptCase kPromptCases[] = {
    {"four keys end the entry", "12a4", {0x12, 0xA4}, true},
    {"lower and upper case letters agree", "aBcD", {0xAB, 0xCD}, true},
    {"letters beyond F wrap", "GZ0Z", {0x23, 0x23}, true},
    {"Enter ends early", "12\r", {0x12, 0x00}, true},
    {"Esc ends early", "7\x1b", {0x70, 0x00}, true},
    {"Backspace and other keys are ignored", "1\b2-\x01 34", {0x12, 0x34}, true},
    {"rejected twice", "1234", {0x12, 0x34}, false},
};

TEST_F(Commands, OldPasswordPrompt) {
    for (const PromptCase &c : kPromptCases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // The image holds the new password 4321; the pager still has c.password.
        pagerImage[56] = 0x43;
        pagerImage[57] = 0x21;
        PagerModel *m = simPager(1);
        if (c.accepted) {
            m->password[0] = c.password[0];
            m->password[1] = c.password[1];
        } else {
            m->password[0] = 0x99;
            m->password[1] = 0x99;
        }
        uint8_t before[kImageSize];
        std::memcpy(before, pagerImage, kImageSize);

        pushExtended(kScanF2);
        for (const char *k = c.keys; *k; k++) {
            if (*k == '\x01')
                simPushExtendedKey(kScanNoAction);
            else
                simPushKey(static_cast<uint8_t>(*k));
        }
        simPushKey('9'); // must still be waiting afterwards
        ASSERT_TRUE(editorStep());

        EXPECT_EQ(simKeysLeft(), 1) << "no key after the end of the entry is read";
        auto sent = passwordsSent();
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0], BytePair(0x43, 0x21));
        EXPECT_EQ(sent[1], BytePair(c.password[0], c.password[1]));
        EXPECT_EQ(pagerImage[56], 0x43);
        EXPECT_EQ(pagerImage[57], 0x21);
        if (c.accepted) {
            expectSuccessEnd();
        } else {
            EXPECT_EQ(std::memcmp(before, pagerImage, kImageSize), 0);
            expectFailureEnd();
        }
        // Take the stray key so that the next case starts clean.
        ASSERT_TRUE(editorStep());
    }
}

TEST_F(Commands, OldPasswordOpensTheWriteThatStoresTheNewOne) {
    pagerImage[56] = 0x12;
    pagerImage[57] = 0x34;
    PagerModel *m = simPager(1);
    m->password[0] = 0x56;
    m->password[1] = 0x78;
    pushExtended(kScanF3);
    simPushText("5678");
    ASSERT_TRUE(editorStep());

    expectSuccessEnd();
    EXPECT_EQ(m->memory[28], 0x1234);
    EXPECT_EQ(m->password[0], 0x12);
    EXPECT_EQ(m->password[1], 0x34);
    uint8_t saved[kImageSize];
    savedImage(saved);
    EXPECT_EQ(saved[56], 0x12);
    EXPECT_EQ(saved[57], 0x34);
    EXPECT_EQ(passwordsSent().size(), 2u);
}

} // namespace
