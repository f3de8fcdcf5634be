// The main screen after start-up, the status line and the port label.
#include "app/editor.h"
#include "app_test_support.h"

#include <string>

using namespace apptest;

namespace {

// The 25 rows right after start-up with the built-in default image and COM1, before the
// first idle pass puts the clock into the frame. Trailing blanks are left out.
const char *const kStartupRows[kScreenRows] = {
    "",
    "",
    "",
    "",
    "                   Veltrona KQ57 Pager Operator Program (V2.4F)",
    "",
    "       ╔═[COM1]═══════════════════════╦════════════════════════════════╗",
    "       ║ Title Line   :     HELLO     ║ LCD Contrast Level : 5         ║",
    "       ║ Welcome Line : WELCOME TO USE║ LCD Column Mapping : Turned    ║",
    "       ║ Password     : xxxx          ║ LCD  Row   Mapping : Turned    ║",
    "       ║ Address1     : 1234567       ║ Address1 Type      : Person    ║",
    "       ║ Address2     : 1234568       ║ Address2 Type      : Public    ║",
    "       ║ Address3     : Disable       ║ Address3 Type      : Public    ║",
    "       ║ Address4     : Disable       ║ Address4 Type      : Public    ║",
    "       ║ Dipol        : Normal        ║ Manual Program     : Enable    ║",
    "       ║ Baud Rate    : 1200 bps      ║ AIR Program        : Enable    ║",
    "       ║ Key Tone     : Enable        ║ AIR Password       : xxxxxxxx  ║",
    "       ╚══════════════════════════════╩════════════════════════════════╝",
    "",
    "",
    "",
    "",
    "",
    "             ◄►↑↓Tab:cursor | [PgUp/PgDn/+/-:option] | Esc: quit",
    "           F1:Select Port | F2:Read from PAGER | F3:Write to PAGER",
};

// Fills a fixture row up to the full screen width, because rowTextUtf8 returns trailing blanks
// too; an empty row becomes 80 blanks.
std::string padded(const char *row) {
    std::string text = row;
    // Count glyphs, not bytes: every glyph above is one screen column.
    int columns = 0;
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so a frame glyph
    // of three bytes adds one column.
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) columns++;
    // A row must not be wider than the screen: a negative difference would turn into a huge count
    // and the append would throw.
    text.append(kScreenColumns - columns, ' ');
    return text;
}

// Stops short of the first editorStep, so row 7 still shows the plain frame where the clock will
// go, and field 0 is already highlighted by editorEnter.
class MainScreen : public ::testing::Test {
  protected:
    void SetUp() override {
        resetProgram();
        drawMainScreen();
        editorEnter();
    }
};

TEST_F(MainScreen, StartupRowsMatchTheFixture) {
    // Screen rows count from 1 and the fixture array from 0.
    for (int row = 1; row <= kScreenRows; row++)
        EXPECT_EQ(rowTextUtf8(row), padded(kStartupRows[row - 1])) << "row " << row;
}

TEST_F(MainScreen, StartupAttributes) {
    struct Cell {
        int col, row;
        uint8_t attr;
        const char *what;
    };
    // One sample for each part of the screen, with both ends of some values to catch a highlight
    // of the wrong width: field 0 covers columns 25 to 38, which is 14 cells.
    const Cell cells[] = {
        {1, 1, kAttrFrame, "cleared screen"},
        {80, 25, kAttrFrame, "cleared screen, last cell"},
        {8, 7, kAttrFrame, "frame corner"},
        {39, 18, kAttrFrame, "divider tee"},
        {72, 12, kAttrFrame, "right frame edge"},
        {20, 5, kAttrFrame, "title"},
        {14, 24, kAttrFrame, "help arrows"},
        {10, 8, kAttrFrame, "label"},
        {23, 8, kAttrFrame, "colon"},
        {10, 7, kAttrFrame, "port bracket ["},
        {15, 7, kAttrFrame, "port bracket ]"},
        {11, 7, kAttrValue, "port name C"},
        {14, 7, kAttrValue, "port name 1"},
        {25, 8, kAttrHighlight, "current field 0, first cell"},
        {38, 8, kAttrHighlight, "current field 0, last cell"},
        {25, 9, kAttrValue, "field 1 value"},
        {62, 8, kAttrValue, "field 10 value"},
        {69, 17, kAttrValue, "field 19 value, last cell"},
        {1, 22, kAttrFrame, "status line"},
    };
    for (const Cell &c : cells) EXPECT_EQ(conCell(c.col, c.row).attr, c.attr) << c.what;
}

TEST_F(MainScreen, FieldsArePlacedInTwoColumns) {
    // Fields are numbered down the left column and then down the right. Field 17, for example,
    // lands in row 8 + 7 = 15 with its label at column 41 and its value at 62.
    for (int i = 0; i < kFieldCount; i++) {
        const FieldDescriptor &f = FieldTable[i];
        bool left = i < kFieldsPerColumn;
        EXPECT_EQ(f.row, 8 + i % kFieldsPerColumn) << i;
        EXPECT_EQ(f.labelColumn, left ? 10 : 41) << i;
        EXPECT_EQ(f.valueColumn, left ? 25 : 62) << i;
    }
}

TEST_F(MainScreen, StatusMessagesAreCentredAndTheCursorFollowsThem) {
    struct Case {
        const char *text;
        int firstColumn;
    };
    // The first column is half of 80 minus the length, rounded down: 26 characters give 27, and 19
    // give 30 from 30.5.
    const Case cases[] = {
        {"   Writing to Pager  ...  ", 27},    // 26 characters
        {"  Read Pager OK !  ", 30},           // 19
        {" Error! Input Old PASSWORRD: ", 25}, // 29
    };
    for (const Case &c : cases) {
        showStatus(36, c.text);
        // The byte count equals the column count only because these messages are plain ASCII.
        int length = static_cast<int>(std::string(c.text).size());
        for (int col = 1; col <= kScreenColumns; col++) {
            bool inText = col >= c.firstColumn && col < c.firstColumn + length;
            ScreenCell cell = conCell(col, 22);
            // The attribute passed in colours the message alone; the rest of row 22 must be blank
            // in attribute 15.
            EXPECT_EQ(cell.attr, inText ? 36 : 15) << c.text << " column " << col;
            if (inText)
                EXPECT_EQ(cell.code, static_cast<uint8_t>(c.text[col - c.firstColumn]));
            else
                EXPECT_EQ(cell.code, ' ') << c.text << " column " << col;
        }
        EXPECT_EQ(conCursorRow(), 22);
        EXPECT_EQ(conCursorColumn(), c.firstColumn + length);
        EXPECT_EQ(conGetAttr(), kAttrStatus);
        // Writing one more character proves that the next output really continues after the
        // message in the status colour. For the first message that is column 27 + 26 = 53.
        conPutChar('*');
        EXPECT_EQ(conCell(c.firstColumn + length, 22).code, '*');
        EXPECT_EQ(conCell(c.firstColumn + length, 22).attr, kAttrStatus);
    }
}

TEST_F(MainScreen, ClearStatusLineBlanksTheWholeRow) {
    showStatus(36,
               "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx");
    clearStatusLine();
    EXPECT_EQ(rowTextUtf8(22), std::string(80, ' '));
    for (int col = 1; col <= kScreenColumns; col++)
        EXPECT_EQ(conCell(col, 22).attr, kAttrFrame) << col;
    EXPECT_EQ(conGetAttr(), kAttrFrame);
    // The last column is the risky one, since output there could wrap into the next row.
    EXPECT_EQ(rowTextUtf8(23), std::string(80, ' ')) << "nothing spills into row 23";
}

TEST_F(MainScreen, PortLabelOverwritesItselfExactly) {
    // Set directly, without F1, so that only the drawing is tested and no state file is needed.
    serialSettings.port = 2;
    showPortLabel();
    EXPECT_EQ(rowTextUtf8(7, 8, 17), "╔═[COM2]══");
    EXPECT_EQ(conGetAttr(), kAttrFrame);
    serialSettings.port = 1;
    showPortLabel();
    // Both labels have the same width, so the second must replace the first without remains, and
    // the frame glyphs on either side must stay joined.
    EXPECT_EQ(rowTextUtf8(7, 8, 17), "╔═[COM1]══");
}

} // namespace
