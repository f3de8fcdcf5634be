// The shared 80 x 25 screen buffer behind the console output calls.
#include "platform/console.h"
#include "platform/pc.h"
#include "platform/screen_buffer.h"
#include "platform/sim/sim_control.h"
#include "tests/unit/test_globals.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The console calls share one global buffer with its cursor, attribute and row flags, so each test
// starts from resetGlobals and no result depends on test order.
class ScreenBufferTest : public ::testing::Test {
  protected:
    void SetUp() override { resetGlobals(); }
    // Called after a test's own preparation, so that the flags seen later come only from the call
    // under test.
    static void clearDirty() {
        for (bool &d : screenRowDirty) d = false;
    }
    // Collects the codes of count cells from one row. Columns and rows count from 1, and it does
    // not wrap, so the range has to end by column 80.
    static std::string text(int col, int row, int count) {
        std::string s;
        for (int i = 0; i < count; i++) s += static_cast<char>(conCell(col + i, row).code);
        return s;
    }
};

TEST_F(ScreenBufferTest, ResetIsBlankGreyWithCursorHome) {
    // Attribute, cursor and cells are all changed first, so the reset has something to undo in
    // each.
    conSetAttr(kAttrStatus);
    conGotoXY(5, 5);
    conPutString("junk");
    screenReset();
    for (int row = 1; row <= kScreenRows; row++)
        for (int col = 1; col <= kScreenColumns; col++) {
            // ASSERT stops at the first wrong cell; otherwise a broken reset could report 2000 of
            // them.
            ASSERT_EQ(conCell(col, row).code, ' ');
            ASSERT_EQ(conCell(col, row).attr, kAttrExit);
        }
    EXPECT_EQ(conGetAttr(), kAttrExit);
    EXPECT_EQ(conCursorColumn(), 1);
    EXPECT_EQ(conCursorRow(), 1);
}

TEST_F(ScreenBufferTest, ClearFillsWithCurrentAttributeAndHomesCursor) {
    conGotoXY(40, 12);
    conPutString("text");
    // The text above may have marked row 12, which would hide a clear that forgets that row.
    clearDirty();
    conSetAttr(kAttrFrame);
    conClearScreen();
    for (int row = 1; row <= kScreenRows; row++) {
        // The flags are indexed from 0 while the screen rows count from 1.
        EXPECT_TRUE(screenRowDirty[row - 1]);
        for (int col = 1; col <= kScreenColumns; col++) {
            ASSERT_EQ(conCell(col, row).code, ' ');
            ASSERT_EQ(conCell(col, row).attr, kAttrFrame);
        }
    }
    EXPECT_EQ(conCursorColumn(), 1);
    EXPECT_EQ(conCursorRow(), 1);
    EXPECT_EQ(conGetAttr(), kAttrFrame);
}

TEST_F(ScreenBufferTest, OutputUsesCurrentAttributeAndMarksOnlyItsRow) {
    clearDirty();
    conGotoXY(10, 4);
    conSetAttr(kAttrHighlight);
    conPutChar('A');
    conSetAttr(kAttrValue);
    // Writes the four characters 42-x to columns 11 to 14, which leaves the cursor on 15.
    conPrintf("%d-%s", 42, "x");
    EXPECT_EQ(text(10, 4, 5), "A42-x");
    EXPECT_EQ(conCell(10, 4).attr, kAttrHighlight);
    EXPECT_EQ(conCell(11, 4).attr, kAttrValue);
    EXPECT_EQ(conCursorColumn(), 15);
    // Checks both ways: row 4 must be marked and the other 24 rows must not, or they would count
    // as changed for no reason.
    for (int row = 1; row <= kScreenRows; row++) EXPECT_EQ(screenRowDirty[row - 1], row == 4);
}

TEST_F(ScreenBufferTest, WrapsToNextRowWithoutScrolling) {
    conGotoXY(79, 3);
    // Columns 79 and 80 take a and b, c goes to column 1 of row 4, and the cursor ends on column
    // 2.
    conPutString("abc");
    EXPECT_EQ(text(79, 3, 2), "ab");
    EXPECT_EQ(conCell(1, 4).code, 'c');
    EXPECT_EQ(conCursorColumn(), 2);
    EXPECT_EQ(conCursorRow(), 4);

    // A full row from column 1 leaves the cursor at the start of the next row.
    conGotoXY(1, 22);
    // The cursor wraps as soon as column 80 is written, without waiting for another character.
    for (int i = 0; i < 80; i++) conPutChar('-');
    EXPECT_EQ(conCursorColumn(), 1);
    EXPECT_EQ(conCursorRow(), 23);

    // Past the last cell the output stays on row 25; nothing moves up.
    conGotoXY(1, 24);
    conPutChar('K');
    conGotoXY(79, 25);
    // x and y fill columns 79 and 80, then z goes back to column 1 of the same row. The K on row
    // 24 would have moved up if the screen had scrolled.
    conPutString("xyz");
    EXPECT_EQ(text(79, 25, 2), "xy");
    EXPECT_EQ(conCell(1, 25).code, 'z');
    EXPECT_EQ(conCell(1, 24).code, 'K');
    EXPECT_EQ(conCursorRow(), 25);
    EXPECT_EQ(conCursorColumn(), 2);
}

TEST_F(ScreenBufferTest, MovesOutsideTheScreenAreIgnored) {
    conGotoXY(30, 10);
    // Holds the first value beyond each edge, 0 and 81 for columns and 0 and 26 for rows. A bad
    // pair is dropped as a whole, not moved to the nearest cell.
    const int bad[][2] = {{0, 10}, {81, 10}, {30, 0}, {30, 26}, {-1, -1}, {100, 100}};
    for (const auto &p : bad) {
        conGotoXY(p[0], p[1]);
        EXPECT_EQ(conCursorColumn(), 30);
        EXPECT_EQ(conCursorRow(), 10);
    }
    // The last corner is still a valid place, so the limits are inclusive.
    conGotoXY(80, 25);
    EXPECT_EQ(conCursorColumn(), 80);
    EXPECT_EQ(conCursorRow(), 25);
    // Reading a cell outside the columns gives a blank.
    EXPECT_EQ(conCell(0, 1).code, ' ');
    EXPECT_EQ(conCell(81, 1).code, ' ');
}

TEST_F(ScreenBufferTest, PutCharsShowsZeroBytesAsCells) {
    const uint8_t bytes[] = {'a', 0, 0xC9, 'b'};
    conGotoXY(1, 1);
    // The count sets the length, so the 0 byte is stored like any other and b still arrives in
    // column 4.
    conPutChars(bytes, 4);
    EXPECT_EQ(conCell(2, 1).code, 0);
    EXPECT_EQ(conCell(3, 1).code, 0xC9);
    EXPECT_EQ(conCell(4, 1).code, 'b');
    EXPECT_EQ(conCursorColumn(), 5);
}

TEST_F(ScreenBufferTest, LongFormattedOutputIsCutNotOverrun) {
    std::string big(1000, 'w');
    conGotoXY(1, 1);
    conPrintf("%s", big.c_str());
    // 255 characters are three full rows of 80 and 15 more, so the cursor stands on row 4, column
    // 16. Without the cut, 1000 characters would reach row 13.
    EXPECT_EQ(conCursorRow(), 4); // 255 characters from (1, 1)
    EXPECT_EQ(conCursorColumn(), 16);
}

} // namespace
