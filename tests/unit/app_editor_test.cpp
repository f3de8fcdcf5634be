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

// Feeds keys to the editor loop on the simulated platform and checks what they leave in the editor
// state, the pager image and the screen cells. A key is queued before the step that takes it, and
// step() also asserts that the loop wants to go on, so Esc is left to the exit test, which runs
// programMain over a ready queue. State, image, screen and simulated clock are globals: SetUp
// resets, draws and then enters the editor before each fixture test, and KeyTable repeats that
// sequence for each of its rows. The clock tests set the simulated time themselves.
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
    // The designated initializers in kKeyCases must name the members in this order. A member
    // without a default that a case leaves out becomes zero, so a case should state its fields and
    // offsets even when they are 0.
    const char *name;
    int code = kKeyExtended;   // or an ordinary key code
    // Used only when code is 0; an ordinary key code makes KeyTable ignore it.
    int scan = 0;              // the extended key's scan code
    int field, offset;         // before
    int wantField, wantOffset; // after
    // True demands that the image bytes stay as they were and, if the field stays too, that the
    // screen does as well. False only skips these checks; it does not demand a change.
    bool imageUnchanged;
};

// The fields the cases start from or go to, by what they are; the navigation cases by place.
const int kTitle = fieldIndex(FieldTitleLine);
// These constants stand above kKeyCases because its rows are initialized from them, and
// initialization within one source file runs from top to bottom.
const int kPassword = fieldIndex(FieldPassword);
const int kAddress1 = fieldIndex(FieldAddress1);
const int kAddress2 = fieldIndex(FieldAddress2);
const int kDipol = fieldIndex(FieldDipol);
const int kAirPassword = fieldIndex(FieldAirPassword);
const int kLast = kFieldCount - 1;

// The rows cover movement with its wraps and stops, counting and option keys, keys without effect,
// and typed characters. A move to another field expects offset 0, while counting with + or -
// expects the offset kept. A typed character expects the cursor one further on: 'Z' at offset 5 of
// the title ends at 6.
const KeyCase kKeyCases[] = {
    {.name = "Up on 0 wraps to 19",
     .scan = kScanUp,
     .field = kTitle,
     .offset = 5,
     .wantField = kLast,
     .wantOffset = 0,
     .imageUnchanged = true},
    {.name = "Up on 10 goes to 9",
     .scan = kScanUp,
     .field = kFieldsPerColumn,
     .offset = 0,
     .wantField = kFieldsPerColumn - 1,
     .wantOffset = 0,
     .imageUnchanged = true},
    {.name = "Down on 19 wraps to 0",
     .scan = kScanDown,
     .field = kLast,
     .offset = 3,
     .wantField = kTitle,
     .wantOffset = 0,
     .imageUnchanged = true},
    {.name = "Down on 9 goes to 10",
     .scan = kScanDown,
     .field = kFieldsPerColumn - 1,
     .offset = 0,
     .wantField = kFieldsPerColumn,
     .wantOffset = 0,
     .imageUnchanged = true},
    {.name = "Tab 7 -> 17",
     .code = kKeyTab,
     .field = kDipol,
     .offset = 0,
     .wantField = kDipol + kFieldsPerColumn,
     .wantOffset = 0,
     .imageUnchanged = true},
    {.name = "Tab 17 -> 7",
     .code = kKeyTab,
     .field = kDipol + kFieldsPerColumn,
     .offset = 0,
     .wantField = kDipol,
     .wantOffset = 0,
     .imageUnchanged = true},
    {.name = "Tab resets the offset",
     .code = kKeyTab,
     .field = kTitle,
     .offset = 9,
     .wantField = kFieldsPerColumn,
     .wantOffset = 0,
     .imageUnchanged = true},
    {.name = "Right inside the title",
     .scan = kScanRight,
     .field = kTitle,
     .offset = 12,
     .wantField = kTitle,
     .wantOffset = 13,
     .imageUnchanged = true},
    {.name = "Right stops at 13 on the title",
     .scan = kScanRight,
     .field = kTitle,
     .offset = 13,
     .wantField = kTitle,
     .wantOffset = 13,
     .imageUnchanged = true},
    {.name = "Right on a one-position field",
     .scan = kScanRight,
     .field = kDipol,
     .offset = 0,
     .wantField = kDipol,
     .wantOffset = 0,
     .imageUnchanged = true},
    {.name = "Right stops at 3 on the password",
     .scan = kScanRight,
     .field = kPassword,
     .offset = 3,
     .wantField = kPassword,
     .wantOffset = 3,
     .imageUnchanged = true},
    {.name = "Left inside",
     .scan = kScanLeft,
     .field = kAddress1,
     .offset = 4,
     .wantField = kAddress1,
     .wantOffset = 3,
     .imageUnchanged = true},
    {.name = "Left stops at 0",
     .scan = kScanLeft,
     .field = kAddress1,
     .offset = 0,
     .wantField = kAddress1,
     .wantOffset = 0,
     .imageUnchanged = true},
    {.name = "PgUp keeps the offset",
     .scan = kScanPgUp,
     .field = kAddress1,
     .offset = 4,
     .wantField = kAddress1,
     .wantOffset = 4,
     .imageUnchanged = false},
    {.name = "PgDn keeps the offset",
     .scan = kScanPgDn,
     .field = kTitle,
     .offset = 6,
     .wantField = kTitle,
     .wantOffset = 6,
     .imageUnchanged = true},
    {.name = "PgUp steps an option",
     .scan = kScanPgUp,
     .field = kDipol,
     .offset = 0,
     .wantField = kDipol,
     .wantOffset = 0,
     .imageUnchanged = false},
    {.name = "+ counts and keeps the offset",
     .code = '+',
     .field = kAddress1,
     .offset = 4,
     .wantField = kAddress1,
     .wantOffset = 4,
     .imageUnchanged = false},
    {.name = "= counts and keeps the offset",
     .code = '=',
     .field = kAddress1,
     .offset = 2,
     .wantField = kAddress1,
     .wantOffset = 2,
     .imageUnchanged = false},
    {.name = "- counts and keeps the offset",
     .code = '-',
     .field = kAddress2,
     .offset = 6,
     .wantField = kAddress2,
     .wantOffset = 6,
     .imageUnchanged = false},
    {.name = "+ on a text field is no character",
     .code = '+',
     .field = kTitle,
     .offset = 2,
     .wantField = kTitle,
     .wantOffset = 2,
     .imageUnchanged = true},
    {.name = "F4 does nothing",
     .scan = kScanF4,
     .field = kTitle,
     .offset = 5,
     .wantField = kTitle,
     .wantOffset = 5,
     .imageUnchanged = true},
    {.name = "Home does nothing",
     .scan = kScanHome,
     .field = kAddress1,
     .offset = 5,
     .wantField = kAddress1,
     .wantOffset = 5,
     .imageUnchanged = true},
    {.name = "End does nothing",
     .scan = kScanEnd,
     .field = kAddress1,
     .offset = 5,
     .wantField = kAddress1,
     .wantOffset = 5,
     .imageUnchanged = true},
    {.name = "Ins does nothing",
     .scan = kScanIns,
     .field = kTitle,
     .offset = 5,
     .wantField = kTitle,
     .wantOffset = 5,
     .imageUnchanged = true},
    {.name = "Del does nothing",
     .scan = kScanDel,
     .field = kLast,
     .offset = 5,
     .wantField = kLast,
     .wantOffset = 5,
     .imageUnchanged = true},
    {.name = "Enter is ignored by the title",
     .code = kKeyEnter,
     .field = kTitle,
     .offset = 5,
     .wantField = kTitle,
     .wantOffset = 5,
     .imageUnchanged = true},
    {.name = "Ctrl-A is ignored by the title",
     .code = 1,
     .field = kTitle,
     .offset = 5,
     .wantField = kTitle,
     .wantOffset = 5,
     .imageUnchanged = true},
    {.name = "a letter is ignored by the password",
     .code = 'a',
     .field = kPassword,
     .offset = 1,
     .wantField = kPassword,
     .wantOffset = 1,
     .imageUnchanged = true},
    {.name = "a letter is typed into the title",
     .code = 'Z',
     .field = kTitle,
     .offset = 5,
     .wantField = kTitle,
     .wantOffset = 6,
     .imageUnchanged = false},
    {.name = "a digit is typed into an address",
     .code = '9',
     .field = kAddress1,
     .offset = 0,
     .wantField = kAddress1,
     .wantOffset = 1,
     .imageUnchanged = false},
};

// Cells that the key must not touch: everything but the clock.
std::vector<ScreenCell> screenWithoutClock() {
    // The cells go in row by row, so the same index means the same screen position in two
    // snapshots. The clock's 12 cells, columns 60 to 71 of row 7, are left out because an idle
    // pass may redraw them whatever the key was.
    std::vector<ScreenCell> cells;
    for (int row = 1; row <= kScreenRows; row++)
        for (int col = 1; col <= kScreenColumns; col++)
            if (!(row == 7 && col >= 60 && col <= 71)) cells.push_back(conCell(col, row));
    return cells;
}

bool sameCells(const std::vector<ScreenCell> &a, const std::vector<ScreenCell> &b) {
    // Checked first, so that the loop below can index both vectors with one counter.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (a[i].code != b[i].code || a[i].attr != b[i].attr) return false;
    // Code and attribute are both compared: a highlight that moved counts as a change even where
    // the text is the same.
    return true;
}

TEST_F(Editor, KeyTable) {
    // Each case starts from a fresh program, so an image edited by one row cannot influence the
    // next.
    for (const KeyCase &c : kKeyCases) {
        SCOPED_TRACE(c.name);
        resetProgram();
        drawMainScreen();
        editorEnter();
        // Make c.field current the way the user would, then put the cursor in place.
        for (int i = 0; i < c.field; i++) pushExtended(kScanDown);
        // The loop starts on field 0, so c.field presses of Down reach the wanted field: 7 presses
        // for field 7. As many steps as queued keys must run, or the leftovers would be taken in
        // place of the key under test.
        for (int i = 0; i < c.field; i++) step();
        // Set directly, and only after the moves, because a move to another field puts the offset
        // back to 0.
        editorState.cursorOffset = static_cast<int16_t>(c.offset);
        // Settle the clock so that it does not count as a change.
        pushExtended(kScanNoAction);
        step();

        // The snapshots are taken after the settling pass and before the tested key is queued, so
        // a difference comes from that key's step.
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
        // Checked for each key in the table, none of which may leave the passwords readable.
        EXPECT_EQ(editorState.revealSecrets, 0);
        if (c.imageUnchanged) {
            EXPECT_EQ(std::memcmp(imageBefore, pagerImage, kImageSize), 0);
            bool screenSame = sameCells(screenBefore, screenWithoutClock());
            // A move between fields repaints highlights, so the screen may differ then. The two
            // attribute checks below take over for that case.
            EXPECT_TRUE(screenSame || c.wantField != c.field);
        }
        if (c.wantField != c.field) {
            EXPECT_EQ(fieldAttr(c.field), kAttrValue) << "the field left loses its highlight";
            EXPECT_EQ(fieldAttr(c.wantField), kAttrHighlight);
        }
        // The next idle pass puts the cursor on the edit position.
        pushExtended(kScanNoAction);
        step();
        // Looked up from the field the loop now reports, not from c.wantField, so this part tests
        // the cursor against the state even if the key went to the wrong field. For the title at
        // offset 13, value column 25 gives cursor column 38.
        const FieldDescriptor &f = FieldTable[editorState.currentField];
        EXPECT_EQ(conCursorRow(), f.row);
        EXPECT_EQ(conCursorColumn(), f.valueColumn + editorState.cursorOffset);
        EXPECT_EQ(conGetAttr(), kAttrHighlight);
    }
}

TEST_F(Editor, ClockAndDateOverOneMinute) {
    // Every sixth second shows the date and the others the time: 0, 6, 12 up to 54 give ten dates
    // in the minute. Both texts fill exactly 12 columns, so each covers the other completely; the
    // hour is padded with a blank, as in 9:05, to keep that width.
    for (int second = 0; second < 60; second++) {
        simSetDateTime(2027, 3, 4, 9, 5, second);
        simAdvanceMicros(500000); // the time of day moves in ticks: stay clear of the edge
        pushExtended(kScanNoAction);
        step();
        // Sized in bytes, not columns: each double line glyph takes three bytes in UTF-8, so the
        // time text needs 16 bytes and its terminator.
        char want[32];
        if (second % 6 == 0)
            std::snprintf(want, sizeof want, "[2027-03-04]");
        else
            std::snprintf(want, sizeof want, "═[ 9:05:%02d]═", second);
        EXPECT_EQ(rowTextUtf8(7, 60, 71), want) << "second " << second;
        for (int col = 60; col <= 71; col++)
            EXPECT_EQ(conCell(col, 7).attr, kAttrFrame) << "second " << second;
        // The neighbours on both sides must survive, which shows that the text neither starts
        // early nor runs over the frame corner.
        EXPECT_EQ(rowTextUtf8(7, 59, 59), "═");
        EXPECT_EQ(rowTextUtf8(7, 72, 72), "╗");
    }
    // The frame line is written only when the second changes: the same second in another
    // minute is not drawn again, the next different one is.
    simSetDateTime(2027, 3, 4, 23, 59, 59);
    simAdvanceMicros(500000);
    pushExtended(kScanNoAction);
    step();
    // The last pass of the loop above also had second 59, so the old 9:05:59 stays although the
    // hour and minute are new.
    EXPECT_EQ(rowTextUtf8(7, 60, 71), "═[ 9:05:59]═");
    simSetDateTime(2027, 3, 4, 23, 59, 58);
    simAdvanceMicros(500000);
    pushExtended(kScanNoAction);
    step();
    // Second 58 differs from 59, which triggers the drawing, and 58 is no multiple of 6, so the
    // time appears and not the date.
    EXPECT_EQ(rowTextUtf8(7, 60, 71), "═[23:59:58]═");
}

TEST_F(Editor, ClockRunsWhileWaitingForAKey) {
    // Half a second into 10:00:00, then the user thinks for two seconds.
    simSetDateTime(2026, 12, 23, 10, 0, 0);
    simAdvanceMicros(500000);
    pushExtended(kScanNoAction);
    step();
    EXPECT_EQ(rowTextUtf8(7, 60, 71), "[2026-12-23]");
    // Taken after the first pass, so that only the waiting step is measured.
    uint64_t start = simNowMicros();
    // The delay must be queued ahead of the key, since it is what keeps the loop waiting. From
    // half past second 0, two seconds lead to 10:00:02.5, shown as 10:00:02.
    simPushDelayMillis(2000);
    pushExtended(kScanNoAction);
    step();
    EXPECT_EQ(rowTextUtf8(7, 60, 71), "═[10:00:02]═");
    EXPECT_GE(simNowMicros() - start, 2000000u);
    EXPECT_LT(simNowMicros() - start, 2010000u) << "the waiting key is taken at once";
}

TEST_F(Editor, BackspaceRevealsThePasswordsForOneSecond) {
    // Two decimal digits are packed in each byte, so 0x12 and 0x34 read as 1234 on the screen.
    pagerImage[56] = 0x12;
    pagerImage[57] = 0x34;
    pushExtended(kScanNoAction);
    step();
    // Filled in during the pause. The -1 start value tells an observer that never ran from one
    // that saw the flag at 0.
    struct Seen {
        std::string password, airPassword;
        int revealed;
    } seen{"", "", -1};
    // The passwords are masked again before step() returns, so the test has to look at the screen
    // from inside the pause. The lambda captures nothing and reaches the results through the
    // context pointer, so seen must outlive the step.
    simSetPauseObserver(
        [](int, void *context) {
            Seen *s = static_cast<Seen *>(context);
            s->password = fieldText(kPassword, 4);
            s->airPassword = fieldText(kAirPassword, 8);
            s->revealed = editorState.revealSecrets;
        },
        &seen);
    uint64_t before = simNowMicros();
    simPushKey(kKeyBackspace);
    step();
    uint64_t elapsed = simNowMicros() - before;
    EXPECT_EQ(seen.password, "1234");
    EXPECT_EQ(seen.airPassword, "90417526");
    EXPECT_EQ(seen.revealed, 1);
    EXPECT_GE(elapsed, 1000000u);
    // The tenth of a second above the full one leaves room for the rest of the step, while a
    // second pause of the same length would fail.
    EXPECT_LT(elapsed, 1100000u);
    EXPECT_EQ(editorState.revealSecrets, 0);
    EXPECT_EQ(fieldText(kPassword, 4), "xxxx");
    EXPECT_EQ(fieldText(kAirPassword, 8), "xxxxxxxx");
    // The title was current before the reveal and must get its highlight back, while the password
    // returns to the plain value colour.
    EXPECT_EQ(fieldAttr(kTitle), kAttrHighlight);
    EXPECT_EQ(fieldAttr(kPassword), kAttrValue);
}

TEST_F(Editor, F1TwiceSwitchesAndSavesThePortEachTime) {
    // F1 writes the state file, so the test needs a working directory of its own before the key is
    // pressed.
    StateDirectory dir;
    pushExtended(kScanF1);
    step();
    EXPECT_EQ(serialSettings.port, 2);
    EXPECT_EQ(rowTextUtf8(7, 8, 17), "╔═[COM2]══");
    // The label starts at column 8, which puts the C of the port name in column 11 and the closing
    // bracket in column 15.
    EXPECT_EQ(conCell(11, 7).attr, kAttrValue);
    EXPECT_EQ(conCell(15, 7).attr, kAttrFrame);
    serialSettings.port = 9; // loadState must bring back what F1 saved
    loadState();
    EXPECT_EQ(serialSettings.port, 2);

    pushExtended(kScanF1);
    step();
    EXPECT_EQ(serialSettings.port, 1);
    EXPECT_EQ(rowTextUtf8(7, 8, 17), "╔═[COM1]══");
    // 9 is neither of the two ports, so a loadState that left the setting alone could not pass.
    serialSettings.port = 9;
    loadState();
    EXPECT_EQ(serialSettings.port, 1);
}

// Uses no fixture because programMain does the drawing and entering itself. Both keys are queued
// beforehand, as the call returns only once the loop has ended.
TEST(EditorExit, EscLeavesABlankGreyScreen) {
    resetProgram();
    StateDirectory dir;
    simPushExtendedKey(kScanDown);
    simPushKey(kKeyEsc);
    EXPECT_EQ(programMain(), 0);
    for (int row = 1; row <= kScreenRows; row++)
        for (int col = 1; col <= kScreenColumns; col++) {
            ScreenCell cell = conCell(col, row);
            // ASSERT stops at the first wrong cell; EXPECT could report up to 2000 of them.
            ASSERT_EQ(cell.code, ' ') << col << "," << row;
            ASSERT_EQ(cell.attr, kAttrExit) << col << "," << row;
        }
    EXPECT_EQ(conCursorColumn(), 1);
    EXPECT_EQ(conCursorRow(), 1);
    EXPECT_EQ(simCursorNormalCount(), 1);
    // Both keys must have been taken, so the loop handled Down before it left on Esc.
    EXPECT_EQ(simKeysLeft(), 0);
}

} // namespace
