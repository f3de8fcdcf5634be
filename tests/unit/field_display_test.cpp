// What each field shows for its image bytes, on the simulated screen.
#include "field_test_support.h"
#include "image/display.h"

using namespace fieldtest;

namespace {

// One row of the rendering table: the bytes to poke into the image, the reveal setting and the
// cells the field must then show. RenderTest runs once per row and checks the text twice, first as
// formatFieldValue returns it and then as showField puts it on the simulated screen, so a row
// holds for both paths.
struct RenderCase {
    // Doubles as the test's name once its punctuation is replaced, so two rows must still differ
    // after that: "a b" and "a=b" would collide, and gtest refuses duplicate names.
    const char *what;
    // The field's id, not its place in FieldTable; fieldIndex translates it.
    int16_t id;
    int offset; // first byte poked
    std::vector<int> bytes;
    // Handed to formatFieldValue as an argument and to showField through
    // editorState.revealSecrets.
    bool reveal;
    std::string shown; // exact cells, trailing blanks included
};

// Bytes that a row does not name keep what the fixture put in the image. Rows with stray bits set
// show which bits a field reads: baud 0xCF has (0xCF >> 4) & 3 = 0 and so shows "Invalid ", and
// contrast 0x1E shows 14 because only the low nibble counts. The title row gives its length, 14,
// explicitly, since a string built from the bare literal would end at the zero byte after the 'A'.
const RenderCase kRenderCases[] = {
    // Addresses: first byte 0..16 is one digit (16 = G), above 16 the field is disabled.
    {.what = "enabled address",
     .id = FieldAddress1,
     .offset = 32,
     .bytes = {0x01, 0x23, 0x45, 0x67},
     .reveal = false,
     .shown = "1234567"},
    {.what = "first byte 16 prints G",
     .id = FieldAddress2,
     .offset = 36,
     .bytes = {0x10, 0x23, 0x45, 0x67},
     .reveal = false,
     .shown = "G234567"},
    {.what = "first byte 0x0A prints A",
     .id = FieldAddress1,
     .offset = 32,
     .bytes = {0x0A, 0x98, 0x76, 0x54},
     .reveal = false,
     .shown = "A987654"},
    {.what = "first byte 17 is disabled",
     .id = FieldAddress3,
     .offset = 40,
     .bytes = {0x11, 0x23, 0x45, 0x67},
     .reveal = false,
     .shown = "Disable"},
    {.what = "disable flag set",
     .id = FieldAddress4,
     .offset = 44,
     .bytes = {0x81, 0x23, 0x45, 0x67},
     .reveal = false,
     .shown = "Disable"},
    {.what = "all zero address",
     .id = FieldAddress1,
     .offset = 32,
     .bytes = {0x00, 0x00, 0x00, 0x00},
     .reveal = false,
     .shown = "0000000"},
    {.what = "non-BCD address bytes",
     .id = FieldAddress1,
     .offset = 32,
     .bytes = {0x00, 0xAB, 0xCD, 0xEF},
     .reveal = false,
     .shown = "0ABCDEF"},
    // Baud rate: only bits 4..5 count.
    {.what = "baud index 0",
     .id = FieldBaudRate,
     .offset = 69,
     .bytes = {0x00},
     .reveal = false,
     .shown = "Invalid "},
    {.what = "baud index 1",
     .id = FieldBaudRate,
     .offset = 69,
     .bytes = {0x10},
     .reveal = false,
     .shown = "2400 bps"},
    {.what = "baud index 2",
     .id = FieldBaudRate,
     .offset = 69,
     .bytes = {0x20},
     .reveal = false,
     .shown = "512  bps"},
    {.what = "baud index 3",
     .id = FieldBaudRate,
     .offset = 69,
     .bytes = {0x30},
     .reveal = false,
     .shown = "1200 bps"},
    {.what = "baud other bits ignored",
     .id = FieldBaudRate,
     .offset = 69,
     .bytes = {0xCF},
     .reveal = false,
     .shown = "Invalid "},
    // Contrast: low nibble in decimal plus two blanks.
    {.what = "contrast 0x1E",
     .id = FieldContrast,
     .offset = 83,
     .bytes = {0x1E},
     .reveal = false,
     .shown = "14  "},
    {.what = "contrast 0xF0",
     .id = FieldContrast,
     .offset = 83,
     .bytes = {0xF0},
     .reveal = false,
     .shown = "0  "},
    {.what = "contrast 15",
     .id = FieldContrast,
     .offset = 83,
     .bytes = {0x0F},
     .reveal = false,
     .shown = "15  "},
    {.what = "contrast 9",
     .id = FieldContrast,
     .offset = 83,
     .bytes = {0x09},
     .reveal = false,
     .shown = "9  "},
    // Address types: only the first byte counts.
    {.what = "type 00 88",
     .id = FieldAddress1Type,
     .offset = 48,
     .bytes = {0x00, 0x88},
     .reveal = false,
     .shown = "Person"},
    {.what = "type 88 00",
     .id = FieldAddress1Type,
     .offset = 48,
     .bytes = {0x88, 0x00},
     .reveal = false,
     .shown = "Public"},
    {.what = "type 01 01",
     .id = FieldAddress4Type,
     .offset = 54,
     .bytes = {0x01, 0x01},
     .reveal = false,
     .shown = "Public"},
    // Options.
    {.what = "dipol set",
     .id = FieldDipol,
     .offset = 68,
     .bytes = {0x80},
     .reveal = false,
     .shown = "Inverted"},
    {.what = "dipol clear, other bits",
     .id = FieldDipol,
     .offset = 68,
     .bytes = {0x7F},
     .reveal = false,
     .shown = "Normal  "},
    {.what = "key tone clear",
     .id = FieldKeyTone,
     .offset = 80,
     .bytes = {0xBF},
     .reveal = false,
     .shown = "Disable"},
    {.what = "key tone set",
     .id = FieldKeyTone,
     .offset = 80,
     .bytes = {0x40},
     .reveal = false,
     .shown = "Enable "},
    // Shared byte 81: each option looks only at its own bit.
    {.what = "81=04 manual",
     .id = FieldManualProgram,
     .offset = 81,
     .bytes = {0x04},
     .reveal = false,
     .shown = "Enable "},
    {.what = "81=04 air",
     .id = FieldAirProgram,
     .offset = 81,
     .bytes = {0x04},
     .reveal = false,
     .shown = "Disable"},
    {.what = "81=02 manual",
     .id = FieldManualProgram,
     .offset = 81,
     .bytes = {0x02},
     .reveal = false,
     .shown = "Disable"},
    {.what = "81=02 air",
     .id = FieldAirProgram,
     .offset = 81,
     .bytes = {0x02},
     .reveal = false,
     .shown = "Enable "},
    {.what = "81=01 manual",
     .id = FieldManualProgram,
     .offset = 81,
     .bytes = {0x01},
     .reveal = false,
     .shown = "Disable"},
    {.what = "81=01 air",
     .id = FieldAirProgram,
     .offset = 81,
     .bytes = {0x01},
     .reveal = false,
     .shown = "Disable"},
    {.what = "81=FB manual",
     .id = FieldManualProgram,
     .offset = 81,
     .bytes = {0xFB},
     .reveal = false,
     .shown = "Disable"},
    {.what = "81=FD air",
     .id = FieldAirProgram,
     .offset = 81,
     .bytes = {0xFD},
     .reveal = false,
     .shown = "Disable"},
    // Shared byte 82: column bit 2, row bit 3.
    {.what = "82=04 column",
     .id = FieldColumnMapping,
     .offset = 82,
     .bytes = {0x04},
     .reveal = false,
     .shown = "Turned"},
    {.what = "82=04 row",
     .id = FieldRowMapping,
     .offset = 82,
     .bytes = {0x04},
     .reveal = false,
     .shown = "Normal"},
    {.what = "82=08 column",
     .id = FieldColumnMapping,
     .offset = 82,
     .bytes = {0x08},
     .reveal = false,
     .shown = "Normal"},
    {.what = "82=08 row",
     .id = FieldRowMapping,
     .offset = 82,
     .bytes = {0x08},
     .reveal = false,
     .shown = "Turned"},
    // Secrets: masked unless revealed, whatever the bytes hold.
    {.what = "password masked",
     .id = FieldPassword,
     .offset = 56,
     .bytes = {0x12, 0x34},
     .reveal = false,
     .shown = "xxxx"},
    {.what = "password revealed",
     .id = FieldPassword,
     .offset = 56,
     .bytes = {0x12, 0x34},
     .reveal = true,
     .shown = "1234"},
    {.what = "password hex nibbles",
     .id = FieldPassword,
     .offset = 56,
     .bytes = {0xAB, 0x0F},
     .reveal = true,
     .shown = "AB0F"},
    {.what = "air password masked",
     .id = FieldAirPassword,
     .offset = 100,
     .bytes = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'},
     .reveal = false,
     .shown = "xxxxxxxx"},
    {.what = "air password revealed",
     .id = FieldAirPassword,
     .offset = 100,
     .bytes = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'},
     .reveal = true,
     .shown = "ABCDEFGH"},
    // Text bytes go out unchanged, one cell each, a zero byte included.
    {.what = "title with any bytes",
     .id = FieldTitleLine,
     .offset = 4,
     .bytes = {'A', 0x00, 0x01, 0x1B, 0x7F, 0xC9, 0xFF, ' ', 'z', '0', 0x0A, 0x0D, 0x08, 'E'},
     .reveal = false,
     .shown = std::string("A\0\x01\x1B\x7F\xC9\xFF z0\n\r\bE", 14)},
    {.what = "welcome line",
     .id = FieldWelcomeLine,
     .offset = 18,
     .bytes = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n'},
     .reveal = true,
     .shown = "abcdefghijklmn"},
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of RenderCase.
// Without it a failure would print the row as raw bytes instead of its description.
void PrintTo(const RenderCase &c, std::ostream *os) {
    *os << c.what;
}

// WithParamInterface adds the table row to the ordinary fixture, so these tests get the same image
// and screen setup as the TEST_F ones below.
class RenderTest : public FieldTest, public ::testing::WithParamInterface<RenderCase> {};

// Checks three things at once: the text of the value, the extent of what is printed, and the state
// of the console afterwards. Editing code can draw a field and go on from a known cursor place
// only while showField keeps the last of these.
TEST_P(RenderTest, ShowsExactCellsAndLeavesCursorAtValueStart) {
    const RenderCase &c = GetParam();
    int field = fieldIndex(c.id);
    for (size_t i = 0; i < c.bytes.size(); i++) pagerImage[c.offset + i] = c.bytes[i];
    // showField has no reveal parameter, so the masked and revealed rows differ on screen only
    // through this setting. It must be set before the field is drawn.
    editorState.revealSecrets = c.reveal;

    uint8_t out[kMaxFieldText];
    int n = formatFieldValue(pagerImage, field, c.reveal, out);
    // The string is built from the returned length, not up to a terminator, because a text value
    // may contain a zero byte.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(out), n), c.shown);

    // Fill the row with a marker so that stray or missing cells show.
    const FieldDescriptor &f = FieldTable[field];
    conGotoXY(f.valueColumn, f.row);
    conSetAttr(5);
    // Sixteen markers are enough for the table: its longest values, the two 14-character texts,
    // still leave two of them standing to the right.
    for (int i = 0; i < 16; i++) conPutChar('#');
    // Set after the markers are written, so that the highlighted cells found below can only have
    // been written by showField.
    conSetAttr(kAttrHighlight);
    showField(field);

    EXPECT_EQ(fieldCells(field, c.shown.size()), c.shown);
    // The first cell after the value must still hold its marker. A single blank too many would be
    // invisible to the comparison above, which reads just the expected number of cells.
    EXPECT_EQ(conCell(f.valueColumn + c.shown.size(), f.row).code, '#') << "printed too much";
    for (size_t i = 0; i < c.shown.size(); i++)
        EXPECT_EQ(conCell(f.valueColumn + i, f.row).attr, kAttrHighlight) << "cell " << i;
    // Printing moves the cursor to the right, so finding it on the first cell means that showField
    // put it back.
    EXPECT_EQ(conCursorColumn(), f.valueColumn);
    EXPECT_EQ(conCursorRow(), f.row);
    EXPECT_EQ(conGetAttr(), kAttrHighlight);
}

// gtest allows only letters, digits and underscores in parameter names, hence the generator:
// "81=04 manual" becomes "81_04_manual".
INSTANTIATE_TEST_SUITE_P(Renderings, RenderTest, ::testing::ValuesIn(kRenderCases),
                         [](const auto &info) {
                             std::string name;
                             // The cast keeps the argument of isalnum in range; a negative char
                             // would be undefined behaviour.
                             for (const char *p = info.param.what; *p; p++)
                                 name += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// The whole form drawn from the untouched default image, with the secrets masked because nothing
// here sets revealSecrets.
TEST_F(FieldTest, DefaultImageShowsTheDefaultForm) {
    // In the order of FieldTable, since the position here is used as the field index. A field
    // added or moved in the table needs the same change here, trailing blanks included.
    const char *const expected[] = {
        "    HELLO     ", "WELCOME TO USE", "xxxx",    "1234567", "1234568", "Disable",  "Disable",
        "Normal  ",       "1200 bps",       "Enable ", "5  ",     "Turned",  "Turned",   "Person",
        "Public",         "Public",         "Public",  "Enable ", "Enable ", "xxxxxxxx",
    };
    // An assertion that ends the test, because the loop below indexes FieldTable by the length of
    // this list and would run past the table if the list were longer.
    ASSERT_EQ(std::size(expected), static_cast<size_t>(kFieldCount)) << "one value per field";
    showAllFields();
    for (size_t i = 0; i < std::size(expected); i++) {
        EXPECT_EQ(fieldCells(i, strlen(expected[i])), expected[i]) << FieldTable[i].name;
        EXPECT_EQ(conCell(FieldTable[i].valueColumn, FieldTable[i].row).attr, kAttrValue);
    }
    EXPECT_EQ(conGetAttr(), kAttrValue);
    // Each field leaves the cursor at its value start, so after the whole form it rests on the
    // last field of the table.
    EXPECT_EQ(conCursorColumn(), FieldTable[kFieldCount - 1].valueColumn);
    EXPECT_EQ(conCursorRow(), FieldTable[kFieldCount - 1].row);
}

// The counterpart of the masked entries in the default form: the same image, with only the reveal
// setting changed.
TEST_F(FieldTest, RevealShowsDefaultSecretsInClear) {
    editorState.revealSecrets = 1;
    showAllFields();
    EXPECT_EQ(fieldCells(fieldIndex(FieldPassword), 4), "0000");
    EXPECT_EQ(fieldCells(fieldIndex(FieldAirPassword), 8), "90417526");
}

// The contrast is the one value whose length varies. "15  " fills four cells and "5  " then covers
// three, while the fourth still holds a blank from the first drawing. Without the trailing blanks,
// 15 followed by 5 would read "55".
TEST_F(FieldTest, ContrastGoingFrom15To5LeavesNoTrace) {
    int field = fieldIndex(FieldContrast);
    pagerImage[83] = 15;
    showField(field);
    pagerImage[83] = 5;
    showField(field);
    EXPECT_EQ(fieldCells(field, 4), "5   ");
}

// unhighlightField takes no argument and works on editorState.currentField, so that must be set
// first. The field is drawn highlighted beforehand to make the change of attribute visible.
TEST_F(FieldTest, UnhighlightShowsCurrentFieldInNormalAttribute) {
    int field = fieldIndex(FieldAddress2);
    editorState.currentField = static_cast<int16_t>(field);
    conSetAttr(kAttrHighlight);
    showField(field);
    // Moves the cursor away, so that finding it at the value start later proves that the redraw
    // placed it.
    conGotoXY(1, 1);
    unhighlightField();
    EXPECT_EQ(fieldCells(field, 7), "1234568");
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(conCell(FieldTable[field].valueColumn + i, FieldTable[field].row).attr,
                  kAttrValue);
    EXPECT_EQ(conGetAttr(), kAttrValue);
    EXPECT_EQ(conCursorColumn(), 25);
    EXPECT_EQ(conCursorRow(), 12);
}

} // namespace

// A new value must cover the old one: every value of a field's first byte shows equally long
// (the contrast, whose two trailing blanks cover the longer form, aside).
TEST_F(FieldTest, EveryValueOfAFieldShowsEquallyLong) {
    // showField writes no cell beyond the new value, so a shorter value would leave the tail of
    // the old one on screen. That is why "Enable " carries a blank to match "Disable", and "512
    // bps" has two blanks to match "2400 bps".
    for (int field = 0; field < kFieldCount; field++) {
        if (FieldTable[field].id == FieldContrast) continue;
        // A private copy: formatFieldValue takes the image as an argument, so pagerImage need not
        // be disturbed.
        uint8_t image[kImageSize];
        memcpy(image, DefaultImage, kImageSize);
        uint8_t text[kMaxFieldText];
        // The length for the default image is the measure for all 256 values of the first byte;
        // the field's other bytes stay at their defaults.
        int first = formatFieldValue(image, field, true, text);
        for (int b = 0; b < 256; b++) {
            image[FieldTable[field].imageOffset] = static_cast<uint8_t>(b);
            ASSERT_EQ(formatFieldValue(image, field, true, text), first)
                << FieldTable[field].name << " with first byte " << b;
        }
    }
}
