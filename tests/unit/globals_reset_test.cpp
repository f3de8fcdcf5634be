// resetGlobals() gives every test program-start conditions: what one test leaves in a global
// does not reach the next one. Each case dirties globals the way a test would, resets, and
// looks at what a later test would meet.
#include "link_test_support.h"

#include "link/protocol.h"
#include "link/status.h"
#include "link/wait.h"
#include "platform/file.h"
#include "state/state_file.h"
#include "state/state_format.h"
#include "tests/support/temp_dir.h"

#include <cerrno>

using namespace linktest;

namespace {

TEST(GlobalsReset, LinkResultsStartAfresh) {
    resetGlobals();
    noteLinkFault(LinkFaultVerify, 5);
    echoesOutOfStep = 3;
    pagerVersion = PagerVersion{true, true, '2', '4'};
    writeProgress = WriteProgress{6, 7, 1, 9, 10};
    resetGlobals();
    EXPECT_FALSE(pagerVersion.read);
    EXPECT_EQ(linkFault.kind, LinkFaultNone);
    EXPECT_EQ(linkFault.word, -1);
    EXPECT_EQ(echoesOutOfStep, 0);
    EXPECT_EQ(writeProgress.confirmed, 0);
    EXPECT_EQ(writeProgress.total, 0);
    EXPECT_EQ(writeProgress.firstWord, -1);
    EXPECT_EQ(writeProgress.lastConfirmed, -1);
    EXPECT_EQ(writeProgress.mayBeWritten, -1);
}

// A test that ended on a received byte must not shorten the first pause of the next one:
// the pause before a send counts from the line's quiet moment only right after a receive.
TEST(GlobalsReset, PacingOfTheFirstSendDoesNotHangOnAnEarlierReceive) {
    resetGlobals();
    uartSetup();
    sendByte(kHandshakeByte);
    uint8_t echo = 0;
    ASSERT_EQ(receiveByte(&echo), kByteReceived);

    resetGlobals();
    uartSetup(); // its zero byte and the echo make the line quiet from then on
    waitMicros(200000);
    byteTimeCount = 1000; // a pause long enough to see
    uint64_t before = clockMicros();
    size_t logged = lineLog().size();
    sendByte(kHandshakeByte);
    std::vector<uint64_t> sent = sentTimes(logged);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_GE(sent[0], before + 3u * byteTimeCount);
}

int sinkShows = 0;
void countShow(const char *) {
    sinkShows++;
}
void ignoreClear() {}
void ignoreProgress(const TransferProgress &) {}
void ignoreProblem(const char *) {}
const StatusSink kCountingSink = {countShow, ignoreClear, ignoreProgress, ignoreProblem};

TEST(GlobalsReset, StatusGoesToTheScreenAgain) {
    resetGlobals();
    setStatusSink(&kCountingSink);
    resetGlobals();
    sinkShows = 0;
    showStatus(kAttrStatus, "Reading...");
    EXPECT_EQ(sinkShows, 0);
    EXPECT_NE(rowText(kStatusRow).find("Reading..."), std::string::npos);
}

TEST(GlobalsReset, LayoutWaitsForTheMainScreen) {
    resetGlobals();
    drawMainScreen();
    resetGlobals();
    EXPECT_EQ(frameBottom, 0);
    EXPECT_EQ(fieldsPerColumn, 0);
    EXPECT_EQ(FieldTable[0].row, 0);
    EXPECT_EQ(FieldTable[0].valueColumn, 0);
}

// The advice of a fatal report rests on the last failed file operation, not an earlier test's.
TEST(GlobalsReset, FileErrorsAreForgotten) {
    TempWorkDir dir;
    resetGlobals();
    uint8_t image[kImageSize];
    SerialSettings settings;
    ASSERT_EQ(readStateFile("missing.ovl", image, &settings), kErrorLoadOpen);
    ASSERT_EQ(fileLastError(), ENOENT);
    resetGlobals();
    EXPECT_EQ(fileLastError(), 0);
    char advice[512];
    formatFatalAdvice(kErrorLoadOpen, advice, sizeof advice);
    EXPECT_EQ(std::string(advice).find("not found"), std::string::npos) << advice;
}

} // namespace
