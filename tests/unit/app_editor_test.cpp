// The editor loop: key table, clock and date in the frame, password reveal, port switch
// and the way out.
#include "app/editor.h"
#include "app_test_support.h"
#include "platform/pc.h"
#include "state/state_file.h"

#include <cstdio>
#include <vector>

using namespace apptest;

namespace {

class Editor : public ::testing::Test {
  protected:
    void SetUp() override {
        resetProgram();
        drawMainScreen();
        editorEnter();
    }
    // Runs one key through the loop; the key is pushed first.
    void step() { ASSERT_TRUE(editorStep()); }
};

// One key (ordinary code, or 0 and a scan code) from a given field and cursor offset.
struct KeyCase {
    const char *name;
    int code; // 0: extended key with scan
    int scan;
    int field, offset;         // before
    int wantField, wantOffset; // after
    bool imageUnchanged;
};

const KeyCase kKeyCases[] = {
    {"Up on 0 wraps to 19", 0, kScanUp, 0, 5, 19, 0, true},
    {"Up on 10 goes to 9", 0, kScanUp, 10, 0, 9, 0, true},
    {"Down on 19 wraps to 0", 0, kScanDown, 19, 3, 0, 0, true},
    {"Down on 9 goes to 10", 0, kScanDown, 9, 0, 10, 0, true},
    {"Tab 7 -> 17", 9, 0, 7, 0, 17, 0, true},
    {"Tab 17 -> 7", 9, 0, 17, 0, 7, 0, true},
    {"Tab resets the offset", 9, 0, 0, 9, 10, 0, true},
    {"Right inside the title", 0, kScanRight, 0, 12, 0, 13, true},
    {"Right stops at 13 on the title", 0, kScanRight, 0, 13, 0, 13, true},
    {"Right on a one-position field", 0, kScanRight, 7, 0, 7, 0, true},
    {"Right stops at 3 on the password", 0, kScanRight, 2, 3, 2, 3, true},
    {"Left inside", 0, kScanLeft, 3, 4, 3, 3, true},
    {"Left stops at 0", 0, kScanLeft, 3, 0, 3, 0, true},
    {"PgUp keeps the offset", 0, kScanPgUp, 3, 4, 3, 4, false},
    {"PgDn keeps the offset", 0, kScanPgDn, 0, 6, 0, 6, true},
    {"PgUp steps an option", 0, kScanPgUp, 7, 0, 7, 0, false},
    {"+ counts and keeps the offset", '+', 0, 3, 4, 3, 4, false},
    {"= counts and keeps the offset", '=', 0, 3, 2, 3, 2, false},
    {"- counts and keeps the offset", '-', 0, 4, 6, 4, 6, false},
    {"+ on a text field is no character", '+', 0, 0, 2, 0, 2, true},
    {"F4 does nothing", 0, kScanF4, 0, 5, 0, 5, true},
    {"Home does nothing", 0, kScanHome, 3, 5, 3, 5, true},
    {"End does nothing", 0, kScanEnd, 3, 5, 3, 5, true},
    {"Ins does nothing", 0, kScanIns, 0, 5, 0, 5, true},
    {"Del does nothing", 0, kScanDel, 19, 5, 19, 5, true},
    {"Enter is ignored by the title", 13, 0, 0, 5, 0, 5, true},
    {"Ctrl-A is ignored by the title", 1, 0, 0, 5, 0, 5, true},
    {"a letter is ignored by the password", 'a', 0, 2, 1, 2, 1, true},
    {"a letter is typed into the title", 'Z', 0, 0, 5, 0, 6, false},
    {"a digit is typed into an address", '9', 0, 3, 0, 3, 1, false},
};

// Cells that the key must not touch: everything but the clock.
std::vector<ScreenCell> screenWithoutClock() {
    std::vector<ScreenCell> cells;
    for (int row = 1; row <= kScreenRows; row++)
        for (int col = 1; col <= kScreenColumns; col++)
            if (!(row == 7 && col >= 60 && col <= 71)) cells.push_back(conCell(col, row));
    return cells;
}

bool sameCells(const std::vector<ScreenCell> &a, const std::vector<ScreenCell> &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (a[i].code != b[i].code || a[i].attr != b[i].attr) return false;
    return true;
}

TEST_F(Editor, KeyTable) {
    for (const KeyCase &c : kKeyCases) {
        SCOPED_TRACE(c.name);
        resetProgram();
        drawMainScreen();
        editorEnter();
        // Make c.field current the way the user would, then put the cursor in place.
        for (int i = 0; i < c.field; i++) pushExtended(kScanDown);
        for (int i = 0; i < c.field; i++) step();
        editorState.cursorOffset = static_cast<int16_t>(c.offset);
        // Settle the clock so that it does not count as a change.
        pushExtended(kScanNoAction);
        step();

        uint8_t imageBefore[kImageSize];
        std::memcpy(imageBefore, pagerImage, kImageSize);
        std::vector<ScreenCell> screenBefore = screenWithoutClock();

        if (c.code == 0)
            pushExtended(c.scan);
        else
            simPushKey(c.code);
        step();

        EXPECT_EQ(editorState.currentField, c.wantField);
        EXPECT_EQ(editorState.cursorOffset, c.wantOffset);
        EXPECT_EQ(editorState.revealSecrets, 0);
        if (c.imageUnchanged) {
            EXPECT_EQ(std::memcmp(imageBefore, pagerImage, kImageSize), 0);
            bool screenSame = sameCells(screenBefore, screenWithoutClock());
            EXPECT_TRUE(screenSame || c.wantField != c.field);
        }
        if (c.wantField != c.field) {
            EXPECT_EQ(fieldAttr(c.field), 3) << "the field left loses its highlight";
            EXPECT_EQ(fieldAttr(c.wantField), 78);
        }
        // The next idle pass puts the cursor on the edit position.
        pushExtended(kScanNoAction);
        step();
        const FieldDescriptor &f = FieldTable[editorState.currentField];
        EXPECT_EQ(conCursorRow(), f.row);
        EXPECT_EQ(conCursorColumn(), f.valueColumn + editorState.cursorOffset);
        EXPECT_EQ(conGetAttr(), 78);
    }
}

TEST_F(Editor, ClockAndDateOverOneMinute) {
    for (int second = 0; second < 60; second++) {
        simSetDateTime(2027, 3, 4, 9, 5, second);
        simAdvanceMicros(500000); // the time of day moves in ticks: stay clear of the edge
        pushExtended(kScanNoAction);
        step();
        char want[32];
        if (second % 6 == 0)
            std::snprintf(want, sizeof want, "[2027-03-04]");
        else
            std::snprintf(want, sizeof want, "═[ 9:05:%02d]═", second);
        EXPECT_EQ(rowTextUtf8(7, 60, 71), want) << "second " << second;
        for (int col = 60; col <= 71; col++)
            EXPECT_EQ(conCell(col, 7).attr, 15) << "second " << second;
        EXPECT_EQ(rowTextUtf8(7, 59, 59), "═");
        EXPECT_EQ(rowTextUtf8(7, 72, 72), "╗");
    }
    // The frame line is written only when the second changes: the same second in another
    // minute is not drawn again, the next different one is.
    simSetDateTime(2027, 3, 4, 23, 59, 59);
    simAdvanceMicros(500000);
    pushExtended(kScanNoAction);
    step();
    EXPECT_EQ(rowTextUtf8(7, 60, 71), "═[ 9:05:59]═");
    simSetDateTime(2027, 3, 4, 23, 59, 58);
    simAdvanceMicros(500000);
    pushExtended(kScanNoAction);
    step();
    EXPECT_EQ(rowTextUtf8(7, 60, 71), "═[23:59:58]═");
}

TEST_F(Editor, ClockRunsWhileWaitingForAKey) {
    // Half a second into 10:00:00, then the user thinks for two seconds.
    simSetDateTime(2026, 12, 23, 10, 0, 0);
    simAdvanceMicros(500000);
    pushExtended(kScanNoAction);
    step();
    EXPECT_EQ(rowTextUtf8(7, 60, 71), "[2026-12-23]");
    uint64_t start = simNowMicros();
    simPushDelayMillis(2000);
    pushExtended(kScanNoAction);
    step();
    EXPECT_EQ(rowTextUtf8(7, 60, 71), "═[10:00:02]═");
    EXPECT_GE(simNowMicros() - start, 2000000u);
    EXPECT_LT(simNowMicros() - start, 2010000u) << "the waiting key is taken at once";
}

TEST_F(Editor, BackspaceRevealsThePasswordsForOneSecond) {
    pagerImage[56] = 0x12;
    pagerImage[57] = 0x34;
    pushExtended(kScanNoAction);
    step();
    struct Seen {
        std::string password, airPassword;
        int revealed;
    } seen{"", "", -1};
    simSetPauseObserver(
        [](int, void *context) {
            Seen *s = static_cast<Seen *>(context);
            s->password = fieldText(2, 4);
            s->airPassword = fieldText(19, 8);
            s->revealed = editorState.revealSecrets;
        },
        &seen);
    uint64_t before = simNowMicros();
    simPushKey(8);
    step();
    uint64_t elapsed = simNowMicros() - before;
    EXPECT_EQ(seen.password, "1234");
    EXPECT_EQ(seen.airPassword, "90417526");
    EXPECT_EQ(seen.revealed, 1);
    EXPECT_GE(elapsed, 1000000u);
    EXPECT_LT(elapsed, 1100000u);
    EXPECT_EQ(editorState.revealSecrets, 0);
    EXPECT_EQ(fieldText(2, 4), "xxxx");
    EXPECT_EQ(fieldText(19, 8), "xxxxxxxx");
    EXPECT_EQ(fieldAttr(0), 78);
    EXPECT_EQ(fieldAttr(2), 3);
}

TEST_F(Editor, F1TwiceSwitchesAndSavesThePortEachTime) {
    StateDirectory dir;
    pushExtended(kScanF1);
    step();
    EXPECT_EQ(serialSettings.port, 2);
    EXPECT_EQ(rowTextUtf8(7, 8, 17), "╔═[COM2]══");
    EXPECT_EQ(conCell(11, 7).attr, 3);
    EXPECT_EQ(conCell(15, 7).attr, 15);
    serialSettings.port = 9; // loadState must bring back what F1 saved
    loadState();
    EXPECT_EQ(serialSettings.port, 2);

    pushExtended(kScanF1);
    step();
    EXPECT_EQ(serialSettings.port, 1);
    EXPECT_EQ(rowTextUtf8(7, 8, 17), "╔═[COM1]══");
    serialSettings.port = 9;
    loadState();
    EXPECT_EQ(serialSettings.port, 1);
}

TEST(EditorExit, EscLeavesABlankGreyScreen) {
    resetProgram();
    StateDirectory dir;
    simPushExtendedKey(kScanDown);
    simPushKey(27);
    EXPECT_EQ(programMain(), 0);
    for (int row = 1; row <= kScreenRows; row++)
        for (int col = 1; col <= kScreenColumns; col++) {
            ScreenCell cell = conCell(col, row);
            ASSERT_EQ(cell.code, ' ') << col << "," << row;
            ASSERT_EQ(cell.attr, 7) << col << "," << row;
        }
    EXPECT_EQ(conCursorColumn(), 1);
    EXPECT_EQ(conCursorRow(), 1);
    EXPECT_EQ(simCursorNormalCount(), 1);
    EXPECT_EQ(simKeysLeft(), 0);
}

} // namespace
