// How PgUp/PgDn, the counter keys and typed characters change the image.
#include "field_test_support.h"
#include "image/display.h"
#include "image/edit.h"

using namespace fieldtest;

namespace {

// Sets the editor's position directly and draws nothing, so a test can check afterwards that only
// the call under test drew. The offset counts shown characters, not bytes: a password's two bytes
// have offsets 0 to 3. It is not checked, and one test passes values outside the field on purpose.
void makeCurrent(int field, int offset = 0) {
    editorState.currentField = field;
    editorState.cursorOffset = offset;
}

// Every byte outside [first, first + count) equals the default.
void expectRestUntouched(int first, int count) {
    // With a count of 0 no byte is exempt, so expectRestUntouched(0, 0) demands that the whole
    // image equals the default. The check makes sense only where the test changed nothing outside
    // the exempt range itself.
    for (int i = 0; i < kImageSize; i++)
        if (i < first || i >= first + count) {
            // Does not stop at the first difference, so a stray write shows its full extent.
            EXPECT_EQ(pagerImage[i], DefaultImage[i]) << "byte " << i;
        }
}

// ---------------------------------------------------------------- option stepping

struct OptionCase {
    // Becomes the test name through caseName, so it must stay unique with punctuation turned into
    // underscores.
    const char *what;
    int16_t id;
    int offset;
    // Written from offset on before the step; the rest of the image keeps its defaults.
    std::vector<int> before;
    StepDirection direction;
    // The same bytes after the step. Whatever is not listed must equal the image as it was just
    // before the step.
    std::vector<int> after;
};

// Two-valued options flip whichever way they are stepped: dipol 0xD5 down gives 0x55, and the
// manual bit goes on from 0x01 to 0x05 with StepDown. The baud index cycles through 1, 2, 3 and
// keeps the other bits, so 0xCF (index 0) becomes 0xDF going up and 0xFF going down. The contrast
// counts its low nibble modulo 16 and clears the high one: 0x25 up gives 0x06. Address types are
// judged by the first byte but written as a pair, 0x00 0x88 becoming 0x88 0x88. Passwords and
// texts have nothing to step.
const OptionCase kOptionCases[] = {
    {.what = "address flag on",
     .id = FieldAddress1,
     .offset = 32,
     .before = {0x01, 0x23, 0x45, 0x67},
     .direction = StepUp,
     .after = {0x81, 0x23, 0x45, 0x67}},
    {.what = "address flag off",
     .id = FieldAddress3,
     .offset = 40,
     .before = {0x81, 0x23, 0x45, 0x69},
     .direction = StepDown,
     .after = {0x01, 0x23, 0x45, 0x69}},
    {.what = "dipol up",
     .id = FieldDipol,
     .offset = 68,
     .before = {0x00},
     .direction = StepUp,
     .after = {0x80}},
    {.what = "dipol down keeps other bits",
     .id = FieldDipol,
     .offset = 68,
     .before = {0xD5},
     .direction = StepDown,
     .after = {0x55}},
    {.what = "baud 1 up",
     .id = FieldBaudRate,
     .offset = 69,
     .before = {0x10},
     .direction = StepUp,
     .after = {0x20}},
    {.what = "baud 2 up",
     .id = FieldBaudRate,
     .offset = 69,
     .before = {0x20},
     .direction = StepUp,
     .after = {0x30}},
    {.what = "baud 3 up",
     .id = FieldBaudRate,
     .offset = 69,
     .before = {0x30},
     .direction = StepUp,
     .after = {0x10}},
    {.what = "baud 0 up",
     .id = FieldBaudRate,
     .offset = 69,
     .before = {0x00},
     .direction = StepUp,
     .after = {0x10}},
    {.what = "baud 3 down",
     .id = FieldBaudRate,
     .offset = 69,
     .before = {0x30},
     .direction = StepDown,
     .after = {0x20}},
    {.what = "baud 2 down",
     .id = FieldBaudRate,
     .offset = 69,
     .before = {0x20},
     .direction = StepDown,
     .after = {0x10}},
    {.what = "baud 1 down",
     .id = FieldBaudRate,
     .offset = 69,
     .before = {0x10},
     .direction = StepDown,
     .after = {0x30}},
    {.what = "baud 0 down",
     .id = FieldBaudRate,
     .offset = 69,
     .before = {0x00},
     .direction = StepDown,
     .after = {0x30}},
    {.what = "baud keeps other bits up",
     .id = FieldBaudRate,
     .offset = 69,
     .before = {0xCF},
     .direction = StepUp,
     .after = {0xDF}},
    {.what = "baud keeps other bits down",
     .id = FieldBaudRate,
     .offset = 69,
     .before = {0xCF},
     .direction = StepDown,
     .after = {0xFF}},
    {.what = "type set to clear",
     .id = FieldAddress2Type,
     .offset = 50,
     .before = {0x88, 0x88},
     .direction = StepUp,
     .after = {0x00, 0x00}},
    {.what = "type clear to set",
     .id = FieldAddress1Type,
     .offset = 48,
     .before = {0x00, 0x00},
     .direction = StepDown,
     .after = {0x88, 0x88}},
    {.what = "type any non-zero first byte",
     .id = FieldAddress3Type,
     .offset = 52,
     .before = {0x01, 0x00},
     .direction = StepUp,
     .after = {0x00, 0x00}},
    {.what = "type second byte ignored",
     .id = FieldAddress4Type,
     .offset = 54,
     .before = {0x00, 0x88},
     .direction = StepUp,
     .after = {0x88, 0x88}},
    {.what = "contrast 15 up wraps",
     .id = FieldContrast,
     .offset = 83,
     .before = {0x0F},
     .direction = StepUp,
     .after = {0x00}},
    {.what = "contrast 0 down wraps",
     .id = FieldContrast,
     .offset = 83,
     .before = {0x00},
     .direction = StepDown,
     .after = {0x0F}},
    {.what = "contrast 0x25 up",
     .id = FieldContrast,
     .offset = 83,
     .before = {0x25},
     .direction = StepUp,
     .after = {0x06}},
    {.what = "contrast 0x25 down",
     .id = FieldContrast,
     .offset = 83,
     .before = {0x25},
     .direction = StepDown,
     .after = {0x04}},
    {.what = "contrast 0xF0 down",
     .id = FieldContrast,
     .offset = 83,
     .before = {0xF0},
     .direction = StepDown,
     .after = {0x0F}},
    {.what = "column mapping only bit 2",
     .id = FieldColumnMapping,
     .offset = 82,
     .before = {0x0C},
     .direction = StepUp,
     .after = {0x08}},
    {.what = "row mapping only bit 3",
     .id = FieldRowMapping,
     .offset = 82,
     .before = {0x0C},
     .direction = StepDown,
     .after = {0x04}},
    {.what = "row mapping on",
     .id = FieldRowMapping,
     .offset = 82,
     .before = {0xF3},
     .direction = StepUp,
     .after = {0xFB}},
    {.what = "key tone",
     .id = FieldKeyTone,
     .offset = 80,
     .before = {0xF0},
     .direction = StepUp,
     .after = {0xB0}},
    {.what = "manual only bit 2",
     .id = FieldManualProgram,
     .offset = 81,
     .before = {0x07},
     .direction = StepUp,
     .after = {0x03}},
    {.what = "air only bit 1",
     .id = FieldAirProgram,
     .offset = 81,
     .before = {0x07},
     .direction = StepDown,
     .after = {0x05}},
    {.what = "manual on, bit 0 kept",
     .id = FieldManualProgram,
     .offset = 81,
     .before = {0x01},
     .direction = StepDown,
     .after = {0x05}},
    {.what = "air on, bit 0 kept",
     .id = FieldAirProgram,
     .offset = 81,
     .before = {0x00},
     .direction = StepUp,
     .after = {0x02}},
    {.what = "password unchanged",
     .id = FieldPassword,
     .offset = 56,
     .before = {0x12, 0x34},
     .direction = StepUp,
     .after = {0x12, 0x34}},
    {.what = "title unchanged",
     .id = FieldTitleLine,
     .offset = 4,
     .before = {'A'},
     .direction = StepDown,
     .after = {'A'}},
    {.what = "welcome unchanged",
     .id = FieldWelcomeLine,
     .offset = 18,
     .before = {'W'},
     .direction = StepUp,
     .after = {'W'}},
    {.what = "air password unchanged",
     .id = FieldAirPassword,
     .offset = 100,
     .before = {'9', '0'},
     .direction = StepDown,
     .after = {'9', '0'}},
};

// Makes gtest name the row in a failure instead of dumping its bytes; looked up through the
// namespace of OptionCase.
void PrintTo(const OptionCase &c, std::ostream *os) {
    *os << c.what;
}

class OptionTest : public FieldTest, public ::testing::WithParamInterface<OptionCase> {};

// Compares the complete image, not just the field's bytes, since several options share a byte and
// a step must leave its neighbours' bits alone.
TEST_P(OptionTest, ChangesOnlyItsBitsAndShowsTheField) {
    const OptionCase &c = GetParam();
    int field = fieldIndex(c.id);
    for (size_t i = 0; i < c.before.size(); i++) pagerImage[c.offset + i] = c.before[i];
    uint8_t expected[kImageSize];
    // The expectation starts from the image with the row's bytes already poked in, and must be
    // taken before stepOption runs, or it would merely repeat the result.
    memcpy(expected, pagerImage, kImageSize);
    for (size_t i = 0; i < c.after.size(); i++) expected[c.offset + i] = c.after[i];
    makeCurrent(field, 0);
    conSetAttr(kAttrHighlight);

    stepOption(c.direction);

    for (int i = 0; i < kImageSize; i++) EXPECT_EQ(pagerImage[i], expected[i]) << "byte " << i;
    uint8_t text[kMaxFieldText];
    // The screen is compared with the formatter's masked text for the new image. This shows that
    // the step redrew the field after storing; the texts themselves are covered by the rendering
    // tests.
    int n = formatFieldValue(pagerImage, field, false, text);
    EXPECT_EQ(fieldCells(field, n), std::string(reinterpret_cast<char *>(text), n));
    // The highlight attribute was set before the step, and the redraw must not lose it, as the
    // field is still the current one.
    EXPECT_EQ(conCell(FieldTable[field].valueColumn, FieldTable[field].row).attr, kAttrHighlight);
    EXPECT_EQ(editorState.cursorOffset, 0);
}

// Gives the three tables of this file names that gtest accepts, for instance "type 00" becoming
// "type_00". The cast avoids passing a negative char to isalnum.
std::string caseName(const char *what) {
    std::string name;
    for (const char *p = what; *p; p++) name += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Options, OptionTest, ::testing::ValuesIn(kOptionCases),
                         [](const auto &info) { return caseName(info.param.what); });

// Index 0 shows as "Invalid ", so stepping may leave it but not return to it. Plain counting
// modulo 4 would go from 3 to 0 and fail at the fourth step up.
TEST_F(FieldTest, BaudRateNeverReachesIndexZero) {
    makeCurrent(fieldIndex(FieldBaudRate));
    pagerImage[69] = 0x00;
    const int up[] = {1, 2, 3, 1, 2, 3};
    for (int i : up) {
        stepOption(StepUp);
        EXPECT_EQ((pagerImage[69] >> 4) & 3, i);
    }
    // Continues from index 3, where the upward loop ended, so the first step down gives 2.
    // Changing the upward list may require changing this one.
    const int down[] = {2, 1, 3, 2, 1, 3};
    for (int i : down) {
        stepOption(StepDown);
        EXPECT_EQ((pagerImage[69] >> 4) & 3, i);
    }
}

// A step on these fields stores nothing and yet draws the field.
TEST_F(FieldTest, OptionsOnPasswordAndTextsStillRedraw) {
    const int16_t ids[] = {FieldPassword, FieldTitleLine, FieldWelcomeLine, FieldAirPassword};
    for (int16_t id : ids) {
        int field = fieldIndex(id);
        // The screen is blanked for each field, so the cells compared below must come from this
        // call to stepOption and not from an earlier drawing.
        conClearScreen();
        makeCurrent(field);
        stepOption(StepUp);
        uint8_t text[kMaxFieldText];
        int n = formatFieldValue(pagerImage, field, false, text);
        EXPECT_EQ(fieldCells(field, n), std::string(reinterpret_cast<char *>(text), n));
        expectRestUntouched(0, 0);
    }
}

// ---------------------------------------------------------------- typing

struct TypeCase {
    // Also the source of the test name, under the same uniqueness rule as in the option table.
    const char *what;
    int16_t id;
    // In characters from the value start: for a password, 1 is the low nibble of its first byte.
    int startOffset;
    std::vector<int> before; // bytes from the field's image offset
    // Typed one after another from startOffset. The list ends at the terminator, so a zero code
    // cannot be given here.
    const char *keys;
    // Left empty, it switches off the check of the image bytes.
    std::vector<int> after;
    // Stays on the last character once that has been typed, so it is always below the length of
    // the value.
    int endOffset;
    // Null switches off the comparison with the screen.
    const char *shown; // the field afterwards
};

// Leaves out the terminator. Meant for plain ASCII: where char is signed, a code above 127 would
// turn into a negative number and never match an image byte.
std::vector<int> bytesOf(const char *text) {
    return std::vector<int>(text, text + strlen(text));
}

// Digits go into nibbles and the cursor stops on the last one: "12345" in a password fills 0x12
// 0x34, and the 5 then replaces the 4, giving 0x35. An address has seven digits in eight nibbles,
// so its first digit goes into the low half of the first byte and the high half is kept: 0x31 with
// a 9 typed becomes 0x39, still above 16 and shown as "Disable". Typing on a disabled address
// therefore stores digits that stay hidden.
const TypeCase kTypeCases[] = {
    {.what = "password four digits",
     .id = FieldPassword,
     .startOffset = 0,
     .before = {0x00, 0x00},
     .keys = "1234",
     .after = {0x12, 0x34},
     .endOffset = 3,
     .shown = "xxxx"},
    {.what = "password fifth digit replaces last",
     .id = FieldPassword,
     .startOffset = 0,
     .before = {0x00, 0x00},
     .keys = "12345",
     .after = {0x12, 0x35},
     .endOffset = 3,
     .shown = "xxxx"},
    {.what = "password from middle",
     .id = FieldPassword,
     .startOffset = 1,
     .before = {0x12, 0x34},
     .keys = "9",
     .after = {0x19, 0x34},
     .endOffset = 2,
     .shown = "xxxx"},
    {.what = "password letter ignored",
     .id = FieldPassword,
     .startOffset = 2,
     .before = {0x12, 0x34},
     .keys = "a",
     .after = {0x12, 0x34},
     .endOffset = 2,
     .shown = "xxxx"},
    {.what = "address seven digits",
     .id = FieldAddress1,
     .startOffset = 0,
     .before = {0x01, 0x23, 0x45, 0x67},
     .keys = "7654321",
     .after = {0x07, 0x65, 0x43, 0x21},
     .endOffset = 6,
     .shown = "7654321"},
    {.what = "address keeps high nibble",
     .id = FieldAddress2,
     .startOffset = 0,
     .before = {0x31, 0x23, 0x45, 0x68},
     .keys = "9",
     .after = {0x39, 0x23, 0x45, 0x68},
     .endOffset = 1,
     .shown = "Disable"},
    {.what = "address last digit again",
     .id = FieldAddress1,
     .startOffset = 6,
     .before = {0x01, 0x23, 0x45, 0x67},
     .keys = "89",
     .after = {0x01, 0x23, 0x45, 0x69},
     .endOffset = 6,
     .shown = "1234569"},
    {.what = "address letter ignored",
     .id = FieldAddress1,
     .startOffset = 3,
     .before = {0x01, 0x23, 0x45, 0x67},
     .keys = "x",
     .after = {0x01, 0x23, 0x45, 0x67},
     .endOffset = 3,
     .shown = "1234567"},
    {.what = "disabled address stores digits",
     .id = FieldAddress3,
     .startOffset = 0,
     .before = {0x81, 0x23, 0x45, 0x69},
     .keys = "7777",
     .after = {0x87, 0x77, 0x75, 0x69},
     .endOffset = 4,
     .shown = "Disable"},
    {.what = "title last position overwritten",
     .id = FieldTitleLine,
     .startOffset = 13,
     .before = bytesOf("    HELLO     "),
     .keys = "abc",
     .after = bytesOf("    HELLO    c"),
     .endOffset = 13,
     .shown = "    HELLO    c"},
    {.what = "title middle",
     .id = FieldTitleLine,
     .startOffset = 4,
     .before = bytesOf("    HELLO     "),
     .keys = "Hi",
     .after = bytesOf("    HiLLO     "),
     .endOffset = 6,
     .shown = "    HiLLO     "},
    {.what = "air password",
     .id = FieldAirPassword,
     .startOffset = 0,
     .before = {},
     .keys = "12345678",
     .after = {'1', '2', '3', '4', '5', '6', '7', '8'},
     .endOffset = 7,
     .shown = "xxxxxxxx"},
    {.what = "dipol takes nothing",
     .id = FieldDipol,
     .startOffset = 0,
     .before = {0x00},
     .keys = "1a ",
     .after = {0x00},
     .endOffset = 0,
     .shown = "Normal  "},
    {.what = "address type takes nothing",
     .id = FieldAddress1Type,
     .startOffset = 0,
     .before = {0x00, 0x00},
     .keys = "1 x",
     .after = {0x00, 0x00},
     .endOffset = 0,
     .shown = "Person"},
    {.what = "contrast takes nothing",
     .id = FieldContrast,
     .startOffset = 0,
     .before = {0x05},
     .keys = "9",
     .after = {0x05},
     .endOffset = 0,
     .shown = "5  "},
    {.what = "baud takes nothing",
     .id = FieldBaudRate,
     .startOffset = 0,
     .before = {0x30},
     .keys = "2",
     .after = {0x30},
     .endOffset = 0,
     .shown = "1200 bps"},
};

void PrintTo(const TypeCase &c, std::ostream *os) {
    *os << c.what;
}

class TypeTest : public FieldTest, public ::testing::WithParamInterface<TypeCase> {};

// Types a row's keys into one field and checks the image, the cursor offset and the screen, and
// also whether anything was drawn at all.
TEST_P(TypeTest, StoresAcceptedCodesAndMovesTheCursor) {
    const TypeCase &c = GetParam();
    int field = fieldIndex(c.id);
    const FieldDescriptor &f = FieldTable[field];
    for (size_t i = 0; i < c.before.size(); i++) pagerImage[f.imageOffset + i] = c.before[i];
    // Drawn first so that a rejected key still leaves the field's text on screen to compare with.
    // The dirty marks must be cleared after this and before the first key, or every row would seem
    // to have drawn.
    showAllFields();
    clearDirtyRows();
    makeCurrent(field, c.startOffset);
    // The cast passes codes above 127 as 128 to 255 rather than as negative numbers.
    for (const char *k = c.keys; *k; k++) typeIntoField(static_cast<uint8_t>(*k));

    // Whether a row should draw is worked out from the row itself: the cursor moved or a byte
    // differs. A row with accepted keys must therefore do one of the two; retyping the same last
    // character would count as no change. Rows where nothing happens need before and after of
    // equal length, since vectors of different lengths compare unequal.
    bool changed = c.endOffset != c.startOffset || c.after != c.before;
    EXPECT_EQ(anyRowDirty(), changed) << "a rejected key must draw nothing";

    if (!c.after.empty()) {
        EXPECT_EQ(peek(f.imageOffset, c.after.size()), c.after);
        // The exempt range is the field's full length, so a short list such as a single byte would
        // not make the field's other bytes count as strays.
        expectRestUntouched(f.imageOffset, f.byteLength);
    }
    EXPECT_EQ(editorState.cursorOffset, c.endOffset);
    if (c.shown) {
        EXPECT_EQ(fieldCells(field, strlen(c.shown)), c.shown);
    }
}

INSTANTIATE_TEST_SUITE_P(Typing, TypeTest, ::testing::ValuesIn(kTypeCases),
                         [](const auto &info) { return caseName(info.param.what); });

TEST_F(FieldTest, TypedCharacterIsHighlightedAndCursorAtEditPosition) {
    makeCurrent(fieldIndex(FieldTitleLine), 2);
    // Starts from the normal attribute, so the highlight found on the typed cell was set by
    // typeIntoField itself.
    conSetAttr(kAttrValue);
    typeIntoField('Q');
    // The title starts at image byte 4, and the cursor offset of 2 leads to byte 6.
    EXPECT_EQ(pagerImage[6], 'Q');
    EXPECT_EQ(fieldCells(fieldIndex(FieldTitleLine), 14), "  Q HELLO     ");
    EXPECT_EQ(conCell(25 + 2, 8).attr, kAttrHighlight);
    // One cell to the right of the typed character, where the next one will go.
    EXPECT_EQ(conCursorColumn(), 25 + 3);
    EXPECT_EQ(conCursorRow(), 8);
}

// The cursor starts on the title's last character, which does not advance, so all 224 codes land
// in the same byte, 4 + 13 = 17, and the same cell. Codes from 128 up are stored and shown
// unchanged too.
TEST_F(FieldTest, TextFieldsStoreEveryCodeFrom32Up) {
    makeCurrent(fieldIndex(FieldTitleLine), 13);
    for (int code = 32; code <= 255; code++) {
        typeIntoField(code);
        ASSERT_EQ(pagerImage[17], code);
        ASSERT_EQ(editorState.cursorOffset, 13);
        ASSERT_EQ(conCell(25 + 13, 8).code, code);
    }
    expectRestUntouched(17, 1);
}

// Holds for the texts as well as the digit fields: codes 1 to 31 neither store, draw nor move the
// cursor. The dirty marks are cleared for each field so that a failure names the right one.
TEST_F(FieldTest, ControlCodesAreNotTypedAnywhere) {
    for (int field = 0; field < kFieldCount; field++) {
        makeCurrent(field, 0);
        clearDirtyRows();
        for (int code = 1; code < 32; code++) typeIntoField(code);
        EXPECT_FALSE(anyRowDirty()) << FieldTable[field].name;
        EXPECT_EQ(editorState.cursorOffset, 0);
    }
    expectRestUntouched(0, 0);
}

TEST_F(FieldTest, OffsetOutsideTheFieldStoresNothing) {
    // Guard against a stale offset writing into the neighbouring field.
    makeCurrent(fieldIndex(FieldAirPassword), 8);
    // Offset 8 is one past the eight characters of this field and would reach image byte 100 + 8 =
    // 108; offset -1 on the title would reach byte 3. Both must be refused before anything is
    // stored.
    typeIntoField('Z');
    makeCurrent(fieldIndex(FieldTitleLine), -1);
    typeIntoField('Z');
    expectRestUntouched(0, 0);
}

TEST_F(FieldTest, DisabledAddressShowsDigitsOnceFlagCleared) {
    int field = fieldIndex(FieldAddress3);
    makeCurrent(field, 0);
    // The default value here is disabled, with the first byte at 0x81. The first 7 replaces only
    // the low nibble, giving 0x87, so the flag survives and the digits remain hidden.
    for (const char *k = "7654321"; *k; k++) typeIntoField(*k);
    EXPECT_EQ(fieldCells(field, 7), "Disable");
    // Flips the flag alone, 0x87 to 0x07, and the digits typed while the address was disabled
    // appear.
    stepOption(StepUp);
    EXPECT_EQ(peek(40, 4), (std::vector<int>{0x07, 0x65, 0x43, 0x21}));
    EXPECT_EQ(fieldCells(field, 7), "7654321");
}

// Calls the digit routine directly on the password, third in the table. '/' and ':' are the codes
// just before '0' and just after '9', so both ends of the accepted range are tested. Digit 3 is
// the low nibble of the second byte, which is why a 7 there gives 0x00 0x07.
TEST_F(FieldTest, SetDecimalDigitIgnoresNonDigits) {
    setDecimalDigit(pagerImage, 2, 0, '/');
    setDecimalDigit(pagerImage, 2, 1, ':');
    setDecimalDigit(pagerImage, 2, 2, 'A');
    expectRestUntouched(0, 0);
    setDecimalDigit(pagerImage, 2, 3, '0' + 7);
    EXPECT_EQ(peek(56, 2), (std::vector<int>{0x00, 0x07}));
}

// ---------------------------------------------------------------- counting

struct CounterCase {
    // Combined with the field's id to form the test name.
    const char *what;
    // All four bytes of the address are required; the test reads exactly that many.
    std::vector<int> before;
    StepDirection direction;
    std::vector<int> after;
    const char *shown;
};

// The four bytes count as one decimal number of eight digits, flag nibble included. Up from the
// bound 2097151 or anything above it gives 0, which is how a disabled address becomes enabled:
// 81234569 is above the bound. Down from 0 gives the bound, but from above it simply subtracts
// one, so 80000000 becomes 79999999 and still shows "Disable". A nibble beyond 9 counts with its
// full value: 0x0A in the second byte is 10 x 10000 = 100000, and one more is stored as proper
// decimal digits, 00 10 00 01.
const CounterCase kCounterCases[] = {
    {.what = "up by one",
     .before = {0x01, 0x23, 0x45, 0x67},
     .direction = StepUp,
     .after = {0x01, 0x23, 0x45, 0x68},
     .shown = "1234568"},
    {.what = "down by one",
     .before = {0x01, 0x23, 0x45, 0x67},
     .direction = StepDown,
     .after = {0x01, 0x23, 0x45, 0x66},
     .shown = "1234566"},
    {.what = "carry",
     .before = {0x00, 0x09, 0x99, 0x99},
     .direction = StepUp,
     .after = {0x00, 0x10, 0x00, 0x00},
     .shown = "0100000"},
    {.what = "borrow",
     .before = {0x00, 0x10, 0x00, 0x00},
     .direction = StepDown,
     .after = {0x00, 0x09, 0x99, 0x99},
     .shown = "0099999"},
    {.what = "bound minus one up",
     .before = {0x02, 0x09, 0x71, 0x50},
     .direction = StepUp,
     .after = {0x02, 0x09, 0x71, 0x51},
     .shown = "2097151"},
    {.what = "bound up wraps",
     .before = {0x02, 0x09, 0x71, 0x51},
     .direction = StepUp,
     .after = {0x00, 0x00, 0x00, 0x00},
     .shown = "0000000"},
    {.what = "zero down wraps",
     .before = {0x00, 0x00, 0x00, 0x00},
     .direction = StepDown,
     .after = {0x02, 0x09, 0x71, 0x51},
     .shown = "2097151"},
    {.what = "bound down",
     .before = {0x02, 0x09, 0x71, 0x51},
     .direction = StepDown,
     .after = {0x02, 0x09, 0x71, 0x50},
     .shown = "2097150"},
    {.what = "above bound up",
     .before = {0x09, 0x99, 0x99, 0x99},
     .direction = StepUp,
     .after = {0x00, 0x00, 0x00, 0x00},
     .shown = "0000000"},
    {.what = "above bound down",
     .before = {0x09, 0x99, 0x99, 0x99},
     .direction = StepDown,
     .after = {0x09, 0x99, 0x99, 0x98},
     .shown = "9999998"},
    {.what = "disabled up enables",
     .before = {0x81, 0x23, 0x45, 0x69},
     .direction = StepUp,
     .after = {0x00, 0x00, 0x00, 0x00},
     .shown = "0000000"},
    {.what = "disabled down stays",
     .before = {0x81, 0x23, 0x45, 0x69},
     .direction = StepDown,
     .after = {0x81, 0x23, 0x45, 0x68},
     .shown = "Disable"},
    {.what = "disabled borrow into flag",
     .before = {0x80, 0x00, 0x00, 0x00},
     .direction = StepDown,
     .after = {0x79, 0x99, 0x99, 0x99},
     .shown = "Disable"},
    {.what = "non-BCD read as digits",
     .before = {0x00, 0x0A, 0x00, 0x00},
     .direction = StepUp,
     .after = {0x00, 0x10, 0x00, 0x01},
     .shown = "0100001"},
};

void PrintTo(const CounterCase &c, std::ostream *os) {
    *os << c.what;
}

// The parameter pairs a counting row with an address field, so the same arithmetic is checked at
// two places in the image.
class CounterTest : public FieldTest,
                    public ::testing::WithParamInterface<std::tuple<CounterCase, int16_t>> {};

TEST_P(CounterTest, CountsWithWrapAndShowsTheField) {
    const CounterCase &c = std::get<0>(GetParam());
    int field = fieldIndex(std::get<1>(GetParam()));
    int offset = FieldTable[field].imageOffset;
    for (size_t i = 0; i < 4; i++) pagerImage[offset + i] = c.before[i];
    // A cursor away from the start shows that counting works on the whole number and not on the
    // digit under the cursor, and that it leaves the cursor where it was.
    makeCurrent(field, 3);
    stepCounter(c.direction);
    EXPECT_EQ(peek(offset, 4), c.after);
    // A carry, borrow or wrap must end within the four bytes and not run into the neighbouring
    // field.
    expectRestUntouched(offset, 4);
    EXPECT_EQ(fieldCells(field, 7), c.shown);
    EXPECT_EQ(editorState.cursorOffset, 3);
}

// Every row runs on both addresses, 14 x 2 = 28 tests.
INSTANTIATE_TEST_SUITE_P(Counting, CounterTest,
                         ::testing::Combine(::testing::ValuesIn(kCounterCases),
                                            ::testing::Values(FieldAddress1, FieldAddress4)),
                         [](const auto &info) {
                             // The id is part of the name because each description occurs twice,
                             // once per address, and the names would otherwise be duplicates.
                             return caseName(std::get<0>(info.param).what) + "_" +
                                    std::to_string(std::get<1>(info.param) - 1);
                         });

TEST_F(FieldTest, CounterKeysOnOtherFieldsChangeAndDrawNothing) {
    for (int field = 0; field < kFieldCount; field++) {
        // Skips the address fields by range, which relies on the ids from FieldAddress1 to
        // FieldAddress4 being consecutive with no other field's id among them.
        if (FieldTable[field].id >= FieldAddress1 && FieldTable[field].id <= FieldAddress4)
            continue;
        makeCurrent(field, 0);
        clearDirtyRows();
        stepCounter(StepUp);
        stepCounter(StepDown);
        // Needed besides the final image check: a step up followed by a step down could cancel out
        // in the image, but drawing would still leave a dirty row.
        EXPECT_FALSE(anyRowDirty()) << FieldTable[field].name;
    }
    expectRestUntouched(0, 0);
}

} // namespace
