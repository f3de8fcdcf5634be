// What each field shows for its image bytes, on the simulated screen.
#include "field_test_support.h"
#include "image/display.h"

using namespace fieldtest;

namespace {

// One rendering: the bytes to put into the image and the cells that must then appear. RenderTest
// runs each entry through both formatFieldValue and showField, so the formatted text and the drawn
// text are held to the same expectation.
struct RenderCase {
    // Also becomes the test name, so two entries must still differ after their punctuation and
    // blanks have turned into underscores.
    const char *what;
    int16_t id;
    // Counted from the start of the image, not from the start of the field.
    int offset; // first byte poked
    std::vector<int> bytes;
    bool reveal;
    // A std::string rather than a C string, because the title case holds a zero byte in the middle
    // and needs its explicit length of 14.
    std::string shown; // exact cells, trailing blanks included
};

// Many entries set bits the field must ignore. Baud byte 0xCF has bits 4 and 5 clear, so it is
// index 0 and "Invalid "; contrast 0x1E keeps only the low nibble, 14. A set disable flag needs no
// rule of its own for display: 0x81 is 129, which is above 16.
const RenderCase kRenderCases[] = {
    // Addresses: first byte 0..16 is one digit (16 = G), above 16 the field is disabled.
    {"enabled address", FieldAddress1, 32, {0x01, 0x23, 0x45, 0x67}, false, "1234567"},
    {"first byte 16 prints G", FieldAddress2, 36, {0x10, 0x23, 0x45, 0x67}, false, "G234567"},
    {"first byte 0x0A prints A", FieldAddress1, 32, {0x0A, 0x98, 0x76, 0x54}, false, "A987654"},
    {"first byte 17 is disabled", FieldAddress3, 40, {0x11, 0x23, 0x45, 0x67}, false, "Disable"},
    {"disable flag set", FieldAddress4, 44, {0x81, 0x23, 0x45, 0x67}, false, "Disable"},
    {"all zero address", FieldAddress1, 32, {0x00, 0x00, 0x00, 0x00}, false, "0000000"},
    {"non-BCD address bytes", FieldAddress1, 32, {0x00, 0xAB, 0xCD, 0xEF}, false, "0ABCDEF"},
    // Baud rate: only bits 4..5 count.
    {"baud index 0", FieldBaudRate, 69, {0x00}, false, "Invalid "},
    {"baud index 1", FieldBaudRate, 69, {0x10}, false, "2400 bps"},
    {"baud index 2", FieldBaudRate, 69, {0x20}, false, "512  bps"},
    {"baud index 3", FieldBaudRate, 69, {0x30}, false, "1200 bps"},
    {"baud other bits ignored", FieldBaudRate, 69, {0xCF}, false, "Invalid "},
    // Contrast: low nibble in decimal plus two blanks.
    {"contrast 0x1E", FieldContrast, 83, {0x1E}, false, "14  "},
    {"contrast 0xF0", FieldContrast, 83, {0xF0}, false, "0  "},
    {"contrast 15", FieldContrast, 83, {0x0F}, false, "15  "},
    {"contrast 9", FieldContrast, 83, {0x09}, false, "9  "},
    // Address types: only the first byte counts.
    {"type 00 88", FieldAddress1Type, 48, {0x00, 0x88}, false, "Person"},
    {"type 88 00", FieldAddress1Type, 48, {0x88, 0x00}, false, "Public"},
    {"type 01 01", FieldAddress4Type, 54, {0x01, 0x01}, false, "Public"},
    // Options.
    {"dipol set", FieldDipol, 68, {0x80}, false, "Inverted"},
    {"dipol clear, other bits", FieldDipol, 68, {0x7F}, false, "Normal  "},
    {"key tone clear", FieldKeyTone, 80, {0xBF}, false, "Disable"},
    {"key tone set", FieldKeyTone, 80, {0x40}, false, "Enable "},
    // Shared byte 81: each option looks only at its own bit.
    {"81=04 manual", FieldManualProgram, 81, {0x04}, false, "Enable "},
    {"81=04 air", FieldAirProgram, 81, {0x04}, false, "Disable"},
    {"81=02 manual", FieldManualProgram, 81, {0x02}, false, "Disable"},
    {"81=02 air", FieldAirProgram, 81, {0x02}, false, "Enable "},
    {"81=01 manual", FieldManualProgram, 81, {0x01}, false, "Disable"},
    {"81=01 air", FieldAirProgram, 81, {0x01}, false, "Disable"},
    {"81=FB manual", FieldManualProgram, 81, {0xFB}, false, "Disable"},
    {"81=FD air", FieldAirProgram, 81, {0xFD}, false, "Disable"},
    // Shared byte 82: column bit 2, row bit 3.
    {"82=04 column", FieldColumnMapping, 82, {0x04}, false, "Turned"},
    {"82=04 row", FieldRowMapping, 82, {0x04}, false, "Normal"},
    {"82=08 column", FieldColumnMapping, 82, {0x08}, false, "Normal"},
    {"82=08 row", FieldRowMapping, 82, {0x08}, false, "Turned"},
    // Secrets: masked unless revealed, whatever the bytes hold.
    {"password masked", FieldPassword, 56, {0x12, 0x34}, false, "xxxx"},
    {"password revealed", FieldPassword, 56, {0x12, 0x34}, true, "1234"},
    {"password hex nibbles", FieldPassword, 56, {0xAB, 0x0F}, true, "AB0F"},
    {"air password masked",
     FieldAirPassword,
     100,
     {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'},
     false,
     "xxxxxxxx"},
    {"air password revealed",
     FieldAirPassword,
     100,
     {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'},
     true,
     "ABCDEFGH"},
    // Text bytes go out unchanged, one cell each, a zero byte included.
    {"title with any bytes",
     FieldTitleLine,
     4,
     {'A', 0x00, 0x01, 0x1B, 0x7F, 0xC9, 0xFF, ' ', 'z', '0', 0x0A, 0x0D, 0x08, 'E'},
     false,
     std::string("A\0\x01\x1B\x7F\xC9\xFF z0\n\r\bE", 14)},
    {"welcome line",
     FieldWelcomeLine,
     18,
     {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n'},
     true,
     "abcdefghijklmn"},
};

// GoogleTest finds this overload through the argument's namespace and prints the case by its
// description instead of dumping the raw bytes of the struct.
void PrintTo(const RenderCase &c, std::ostream *os) {
    *os << c.what;
}

// The parameter interface is mixed in so that these cases share the FieldTest fixture with the
// plain TEST_F tests.
class RenderTest : public FieldTest, public ::testing::WithParamInterface<RenderCase> {};

TEST_P(RenderTest, ShowsExactCellsAndLeavesCursorAtValueStart) {
    const RenderCase &c = GetParam();
    int field = fieldIndex(c.id);
    for (size_t i = 0; i < c.bytes.size(); i++) pagerImage[c.offset + i] = c.bytes[i];
    // showField takes no reveal argument, so the flag reaches it through editorState, while
    // formatFieldValue gets it as a parameter. Both must hold the same value for the two results
    // to agree.
    editorState.revealSecrets = c.reveal;

    uint8_t out[kMaxFieldText];
    // The formatter returns the number of cells, and the string is built from that count, so a
    // zero byte inside the text does not cut the comparison short.
    int n = formatFieldValue(pagerImage, field, c.reveal, out);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(out), n), c.shown);

    // Fill the row with a marker so that stray or missing cells show.
    const FieldDescriptor &f = FieldTable[field];
    // Sixteen markers are more than the longest value, 14 cells, so at least two must survive.
    // They carry attribute 5, so a cell that showField skipped differs in colour as well as in
    // glyph.
    conGotoXY(f.valueColumn, f.row);
    conSetAttr(5);
    for (int i = 0; i < 16; i++) conPutChar('#');
    conSetAttr(78);
    showField(field);

    EXPECT_EQ(fieldCells(field, c.shown.size()), c.shown);
    // The cell right behind the value must still be a marker. Contrast 0xF0 gives "0  ", three
    // cells, so the fourth has to stay '#'.
    EXPECT_EQ(conCell(f.valueColumn + c.shown.size(), f.row).code, '#') << "printed too much";
    for (size_t i = 0; i < c.shown.size(); i++)
        EXPECT_EQ(conCell(f.valueColumn + i, f.row).attr, 78) << "cell " << i;
    // showField must put the cursor back on the first cell of the value and leave the attribute
    // alone, although printing moved the cursor to the right.
    EXPECT_EQ(conCursorColumn(), f.valueColumn);
    EXPECT_EQ(conCursorRow(), f.row);
    EXPECT_EQ(conGetAttr(), 78);
}

INSTANTIATE_TEST_SUITE_P(Renderings, RenderTest, ::testing::ValuesIn(kRenderCases),
                         [](const auto &info) {
                             // GoogleTest accepts only letters, digits and underscores in
                             // parameter names, so "81=04 manual" becomes "81_04_manual".
                             std::string name;
                             for (const char *p = info.param.what; *p; p++)
                                 name += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

TEST_F(FieldTest, DefaultImageShowsTheDefaultForm) {
    const char *const expected[] = {
        "    HELLO     ", "WELCOME TO USE", "xxxx",    "1234567", "1234568", "Disable",  "Disable",
        "Normal  ",       "1200 bps",       "Enable ", "5  ",     "Turned",  "Turned",   "Person",
        "Public",         "Public",         "Public",  "Enable ", "Enable ", "xxxxxxxx",
    };
    // Stops the test at once on a mismatch, since the loop below uses the same index for expected
    // and FieldTable and could run past the end of the table.
    ASSERT_EQ(std::size(expected), static_cast<size_t>(kFieldCount)) << "one value per field";
    showAllFields();
    for (size_t i = 0; i < std::size(expected); i++) {
        EXPECT_EQ(fieldCells(i, strlen(expected[i])), expected[i]) << FieldTable[i].name;
        EXPECT_EQ(conCell(FieldTable[i].valueColumn, FieldTable[i].row).attr, 3);
    }
    // The fields are drawn in table order, so attribute 3 stays current and the cursor rests on
    // the value of the last field.
    EXPECT_EQ(conGetAttr(), 3);
    EXPECT_EQ(conCursorColumn(), FieldTable[kFieldCount - 1].valueColumn);
    EXPECT_EQ(conCursorRow(), FieldTable[kFieldCount - 1].row);
}

// Fields 2 and 19 are the two that DefaultImageShowsTheDefaultForm expects as rows of x; with the
// flag set, the same image must show their contents.
TEST_F(FieldTest, RevealShowsDefaultSecretsInClear) {
    editorState.revealSecrets = 1;
    showAllFields();
    EXPECT_EQ(fieldCells(2, 4), "0000");
    EXPECT_EQ(fieldCells(19, 8), "90417526");
}

// The first draw leaves "15  " and the second writes "5  " over it. Without trailing blanks the
// old 5 in the second cell would remain and the field would read "55".
TEST_F(FieldTest, ContrastGoingFrom15To5LeavesNoTrace) {
    int field = fieldIndex(FieldContrast);
    pagerImage[83] = 15;
    showField(field);
    pagerImage[83] = 5;
    showField(field);
    EXPECT_EQ(fieldCells(field, 4), "5   ");
}

TEST_F(FieldTest, UnhighlightShowsCurrentFieldInNormalAttribute) {
    editorState.currentField = 4;
    conSetAttr(78);
    showField(4);
    // Moving the cursor away makes sure that unhighlightField finds the position from currentField
    // and does not just print where the cursor happens to be. Field 4 has its value at column 25,
    // row 12.
    conGotoXY(1, 1);
    unhighlightField();
    EXPECT_EQ(fieldCells(4, 7), "1234568");
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(conCell(FieldTable[4].valueColumn + i, FieldTable[4].row).attr, 3);
    EXPECT_EQ(conGetAttr(), 3);
    EXPECT_EQ(conCursorColumn(), 25);
    EXPECT_EQ(conCursorRow(), 12);
}

} // namespace

// A new value must cover the old one: every value of a field's first byte shows equally long
// (the contrast, whose two trailing blanks cover the longer form, aside).
TEST_F(FieldTest, EveryValueOfAFieldShowsEquallyLong) {
    for (int field = 0; field < kFieldCount; field++) {
        // Contrast is one or two digits plus two blanks, so its length is three or four cells and
        // cannot pass this check.
        if (FieldTable[field].id == FieldContrast) continue;
        uint8_t image[kImageSize];
        // A fresh copy for each field undoes the last byte tried on the field before, and
        // pagerImage stays out of it altogether.
        memcpy(image, DefaultImage, kImageSize);
        uint8_t text[kMaxFieldText];
        // The length for the default byte is the yardstick. Secrets are revealed so that the real
        // digits are formatted instead of the mask.
        int first = formatFieldValue(image, field, true, text);
        for (int b = 0; b < 256; b++) {
            // All 256 values are tried, including ones no edit would produce. "Normal  " and
            // "Inverted" both take 8 cells, as do "512  bps" and "1200 bps", so a shorter word
            // must bring its own blanks.
            image[FieldTable[field].imageOffset] = static_cast<uint8_t>(b);
            ASSERT_EQ(formatFieldValue(image, field, true, text), first)
                << FieldTable[field].name << " with first byte " << b;
        }
    }
}
