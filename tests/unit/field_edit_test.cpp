// How PgUp/PgDn, the counter keys and typed characters change the image.
#include "field_test_support.h"
#include "image/display.h"
#include "image/edit.h"

using namespace fieldtest;

namespace {

// Only sets the editor state; nothing is drawn and the screen cursor stays put. The offset is not
// checked, which OffsetOutsideTheFieldStoresNothing uses to pass -1 and 8.
void makeCurrent(int field, int offset = 0) {
    editorState.currentField = field;
    editorState.cursorOffset = offset;
}

// Every byte outside [first, first + count) equals the default.
void expectRestUntouched(int first, int count) {
    // Relies on the image having started as the default. A count of 0 excepts no byte, so
    // expectRestUntouched(0, 0) demands that the whole image is unchanged.
    for (int i = 0; i < kImageSize; i++)
        if (i < first || i >= first + count) {
            EXPECT_EQ(pagerImage[i], DefaultImage[i]) << "byte " << i;
        }
}

// ---------------------------------------------------------------- option stepping

struct OptionCase {
    const char *what;
    int16_t id;
    // Counted from the start of the image; before and after both begin here.
    int offset;
    std::vector<int> before;
    StepDirection direction;
    std::vector<int> after;
};

// Two-state options flip whichever way they are stepped. Baud runs 1, 2, 3, 1 in bits 4 and 5
// only: 0xCF is index 0 and goes up to 0xDF or down to 0xFF. Contrast does not keep its high
// nibble, so 0x25 goes up to 0x06. An address type is judged by its first byte, but both bytes are
// written: 00 88 becomes 88 88.
const OptionCase kOptionCases[] = {
    {"address flag on",
     FieldAddress1,
     32,
     {0x01, 0x23, 0x45, 0x67},
     StepUp,
     {0x81, 0x23, 0x45, 0x67}},
    {"address flag off",
     FieldAddress3,
     40,
     {0x81, 0x23, 0x45, 0x69},
     StepDown,
     {0x01, 0x23, 0x45, 0x69}},
    {"dipol up", FieldDipol, 68, {0x00}, StepUp, {0x80}},
    {"dipol down keeps other bits", FieldDipol, 68, {0xD5}, StepDown, {0x55}},
    {"baud 1 up", FieldBaudRate, 69, {0x10}, StepUp, {0x20}},
    {"baud 2 up", FieldBaudRate, 69, {0x20}, StepUp, {0x30}},
    {"baud 3 up", FieldBaudRate, 69, {0x30}, StepUp, {0x10}},
    {"baud 0 up", FieldBaudRate, 69, {0x00}, StepUp, {0x10}},
    {"baud 3 down", FieldBaudRate, 69, {0x30}, StepDown, {0x20}},
    {"baud 2 down", FieldBaudRate, 69, {0x20}, StepDown, {0x10}},
    {"baud 1 down", FieldBaudRate, 69, {0x10}, StepDown, {0x30}},
    {"baud 0 down", FieldBaudRate, 69, {0x00}, StepDown, {0x30}},
    {"baud keeps other bits up", FieldBaudRate, 69, {0xCF}, StepUp, {0xDF}},
    {"baud keeps other bits down", FieldBaudRate, 69, {0xCF}, StepDown, {0xFF}},
    {"type set to clear", FieldAddress2Type, 50, {0x88, 0x88}, StepUp, {0x00, 0x00}},
    {"type clear to set", FieldAddress1Type, 48, {0x00, 0x00}, StepDown, {0x88, 0x88}},
    {"type any non-zero first byte", FieldAddress3Type, 52, {0x01, 0x00}, StepUp, {0x00, 0x00}},
    {"type second byte ignored", FieldAddress4Type, 54, {0x00, 0x88}, StepUp, {0x88, 0x88}},
    {"contrast 15 up wraps", FieldContrast, 83, {0x0F}, StepUp, {0x00}},
    {"contrast 0 down wraps", FieldContrast, 83, {0x00}, StepDown, {0x0F}},
    {"contrast 0x25 up", FieldContrast, 83, {0x25}, StepUp, {0x06}},
    {"contrast 0x25 down", FieldContrast, 83, {0x25}, StepDown, {0x04}},
    {"contrast 0xF0 down", FieldContrast, 83, {0xF0}, StepDown, {0x0F}},
    {"column mapping only bit 2", FieldColumnMapping, 82, {0x0C}, StepUp, {0x08}},
    {"row mapping only bit 3", FieldRowMapping, 82, {0x0C}, StepDown, {0x04}},
    {"row mapping on", FieldRowMapping, 82, {0xF3}, StepUp, {0xFB}},
    {"key tone", FieldKeyTone, 80, {0xF0}, StepUp, {0xB0}},
    {"manual only bit 2", FieldManualProgram, 81, {0x07}, StepUp, {0x03}},
    {"air only bit 1", FieldAirProgram, 81, {0x07}, StepDown, {0x05}},
    {"manual on, bit 0 kept", FieldManualProgram, 81, {0x01}, StepDown, {0x05}},
    {"air on, bit 0 kept", FieldAirProgram, 81, {0x00}, StepUp, {0x02}},
    {"password unchanged", FieldPassword, 56, {0x12, 0x34}, StepUp, {0x12, 0x34}},
    {"title unchanged", FieldTitleLine, 4, {'A'}, StepDown, {'A'}},
    {"welcome unchanged", FieldWelcomeLine, 18, {'W'}, StepUp, {'W'}},
    {"air password unchanged", FieldAirPassword, 100, {'9', '0'}, StepDown, {'9', '0'}},
};

// Makes a failing case show its description instead of the raw bytes of the struct.
void PrintTo(const OptionCase &c, std::ostream *os) {
    *os << c.what;
}

// Adds the case parameter to the common fixture, so these tests can use its image and screen
// helpers.
class OptionTest : public FieldTest, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(OptionTest, ChangesOnlyItsBitsAndShowsTheField) {
    const OptionCase &c = GetParam();
    int field = fieldIndex(c.id);
    for (size_t i = 0; i < c.before.size(); i++) pagerImage[c.offset + i] = c.before[i];
    uint8_t expected[kImageSize];
    // The copy is taken after the before bytes are in place and then gets only the after bytes.
    // Comparing the whole image with it catches changes to neighbouring fields as well as to
    // foreign bits in a shared byte such as 81 or 82.
    memcpy(expected, pagerImage, kImageSize);
    for (size_t i = 0; i < c.after.size(); i++) expected[c.offset + i] = c.after[i];
    makeCurrent(field, 0);
    // Stepping has to redraw the value in the highlight, so 78 is current before the call and
    // expected in the cells afterwards.
    conSetAttr(78);

    stepOption(c.direction);

    for (int i = 0; i < kImageSize; i++) EXPECT_EQ(pagerImage[i], expected[i]) << "byte " << i;
    uint8_t text[kMaxFieldText];
    // The expected text comes from the formatter run on the changed image, so this part tests the
    // redraw; the byte comparison above tests the step itself. Secrets are compared in their
    // masked form.
    int n = formatFieldValue(pagerImage, field, false, text);
    EXPECT_EQ(fieldCells(field, n), std::string(reinterpret_cast<char *>(text), n));
    EXPECT_EQ(conCell(FieldTable[field].valueColumn, FieldTable[field].row).attr, 78);
    EXPECT_EQ(editorState.cursorOffset, 0);
}

// Turns a description into a valid GoogleTest name: "baud 0 up" becomes "baud_0_up". Descriptions
// within one table must remain different after this, since names in a suite have to be unique.
std::string caseName(const char *what) {
    std::string name;
    for (const char *p = what; *p; p++) name += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Options, OptionTest, ::testing::ValuesIn(kOptionCases),
                         [](const auto &info) { return caseName(info.param.what); });

// Index 0 shows as "Invalid ", so stepping may leave it but never return to it. Each pass goes
// round twice to cover the wrap.
TEST_F(FieldTest, BaudRateNeverReachesIndexZero) {
    makeCurrent(fieldIndex(FieldBaudRate));
    pagerImage[69] = 0x00;
    const int up[] = {1, 2, 3, 1, 2, 3};
    for (int i : up) {
        stepOption(StepUp);
        EXPECT_EQ((pagerImage[69] >> 4) & 3, i);
    }
    // Starts from index 3, where the upward pass ended. After 2 and 1 the next step must skip 0
    // and land on 3.
    const int down[] = {2, 1, 3, 2, 1, 3};
    for (int i : down) {
        stepOption(StepDown);
        EXPECT_EQ((pagerImage[69] >> 4) & 3, i);
    }
}

TEST_F(FieldTest, OptionsOnPasswordAndTextsStillRedraw) {
    const int16_t ids[] = {FieldPassword, FieldTitleLine, FieldWelcomeLine, FieldAirPassword};
    for (int16_t id : ids) {
        int field = fieldIndex(id);
        // With the screen empty, the expected cells can only come from the redraw in stepOption,
        // even though these fields have no option to step.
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
    const char *what;
    int16_t id;
    // Counts characters or digits, not bytes: a password has positions 0 to 3 in two bytes, and an
    // address has positions 0 to 6 in four.
    int startOffset;
    std::vector<int> before; // bytes from the field's image offset
    // Each character goes through its own typeIntoField call, so a case can mix keys the field
    // takes with keys it rejects.
    const char *keys;
    // An empty list skips the check of the image.
    std::vector<int> after;
    int endOffset;
    // A null pointer skips the check of the screen.
    const char *shown; // the field afterwards
};

// Leaves out the terminating zero, so the result has one element per character. The texts here are
// plain ASCII; where char is signed, a code above 127 would come out negative.
std::vector<int> bytesOf(const char *text) {
    return std::vector<int>(text, text + strlen(text));
}

// Digits go into single nibbles. An address starts in the low nibble of its first byte, so typing
// 9 over 0x31 gives 0x39, and 7777 over 81 23 45 69 gives 87 77 75 69 with the flag kept. At the
// last position the cursor stays, so each further key replaces the one before: 12345 in a password
// ends as 12 35.
const TypeCase kTypeCases[] = {
    {"password four digits", FieldPassword, 0, {0x00, 0x00}, "1234", {0x12, 0x34}, 3, "xxxx"},
    {"password fifth digit replaces last",
     FieldPassword,
     0,
     {0x00, 0x00},
     "12345",
     {0x12, 0x35},
     3,
     "xxxx"},
    {"password from middle", FieldPassword, 1, {0x12, 0x34}, "9", {0x19, 0x34}, 2, "xxxx"},
    {"password letter ignored", FieldPassword, 2, {0x12, 0x34}, "a", {0x12, 0x34}, 2, "xxxx"},
    {"address seven digits",
     FieldAddress1,
     0,
     {0x01, 0x23, 0x45, 0x67},
     "7654321",
     {0x07, 0x65, 0x43, 0x21},
     6,
     "7654321"},
    {"address keeps high nibble",
     FieldAddress2,
     0,
     {0x31, 0x23, 0x45, 0x68},
     "9",
     {0x39, 0x23, 0x45, 0x68},
     1,
     "Disable"},
    {"address last digit again",
     FieldAddress1,
     6,
     {0x01, 0x23, 0x45, 0x67},
     "89",
     {0x01, 0x23, 0x45, 0x69},
     6,
     "1234569"},
    {"address letter ignored",
     FieldAddress1,
     3,
     {0x01, 0x23, 0x45, 0x67},
     "x",
     {0x01, 0x23, 0x45, 0x67},
     3,
     "1234567"},
    {"disabled address stores digits",
     FieldAddress3,
     0,
     {0x81, 0x23, 0x45, 0x69},
     "7777",
     {0x87, 0x77, 0x75, 0x69},
     4,
     "Disable"},
    {"title last position overwritten", FieldTitleLine, 13, bytesOf("    HELLO     "), "abc",
     bytesOf("    HELLO    c"), 13, "    HELLO    c"},
    {"title middle", FieldTitleLine, 4, bytesOf("    HELLO     "), "Hi", bytesOf("    HiLLO     "),
     6, "    HiLLO     "},
    {"air password",
     FieldAirPassword,
     0,
     {},
     "12345678",
     {'1', '2', '3', '4', '5', '6', '7', '8'},
     7,
     "xxxxxxxx"},
    {"dipol takes nothing", FieldDipol, 0, {0x00}, "1a ", {0x00}, 0, "Normal  "},
    {"address type takes nothing",
     FieldAddress1Type,
     0,
     {0x00, 0x00},
     "1 x",
     {0x00, 0x00},
     0,
     "Person"},
    {"contrast takes nothing", FieldContrast, 0, {0x05}, "9", {0x05}, 0, "5  "},
    {"baud takes nothing", FieldBaudRate, 0, {0x30}, "2", {0x30}, 0, "1200 bps"},
};

// Prints the description when a typing case fails.
void PrintTo(const TypeCase &c, std::ostream *os) {
    *os << c.what;
}

// Runs the typing table on the common field fixture.
class TypeTest : public FieldTest, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(TypeTest, StoresAcceptedCodesAndMovesTheCursor) {
    const TypeCase &c = GetParam();
    int field = fieldIndex(c.id);
    const FieldDescriptor &f = FieldTable[field];
    // Here the bytes are placed relative to the field's own image offset, unlike the option cases,
    // which name an absolute one.
    for (size_t i = 0; i < c.before.size(); i++) pagerImage[f.imageOffset + i] = c.before[i];
    showAllFields();
    // Drawing the form marks rows as dirty. Clearing the marks afterwards means that a dirty row
    // seen later was caused by typing.
    clearDirtyRows();
    makeCurrent(field, c.startOffset);
    for (const char *k = c.keys; *k; k++) typeIntoField(static_cast<uint8_t>(*k));

    // The cursor alone is not enough to tell: "89" at the last address digit leaves it at 6 but
    // changes the byte from 0x67 to 0x69. If neither cursor nor bytes differ, all keys were
    // rejected and no row may be dirty.
    bool changed = c.endOffset != c.startOffset || c.after != c.before;
    EXPECT_EQ(anyRowDirty(), changed) << "a rejected key must draw nothing";

    if (!c.after.empty()) {
        EXPECT_EQ(peek(f.imageOffset, c.after.size()), c.after);
        // Typing may reach any byte of the field, but nothing before or after it.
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
    makeCurrent(0, 2);
    // The normal attribute is set on purpose: typeIntoField has to switch to 78 by itself for the
    // character it draws.
    conSetAttr(3);
    typeIntoField('Q');
    // The title starts at image byte 4, so position 2 is byte 6. On the screen it is column 27,
    // and the cursor moves on to 28.
    EXPECT_EQ(pagerImage[6], 'Q');
    EXPECT_EQ(fieldCells(0, 14), "  Q HELLO     ");
    EXPECT_EQ(conCell(25 + 2, 8).attr, 78);
    EXPECT_EQ(conCursorColumn(), 25 + 3);
    EXPECT_EQ(conCursorRow(), 8);
}

TEST_F(FieldTest, TextFieldsStoreEveryCodeFrom32Up) {
    // At the last position the cursor does not advance, so each code overwrites the same byte, 4 +
    // 13 = 17, and the same cell in column 38. That lets one loop try all codes from 32 to 255
    // without moving the cursor back.
    makeCurrent(0, 13);
    for (int code = 32; code <= 255; code++) {
        typeIntoField(code);
        ASSERT_EQ(pagerImage[17], code);
        ASSERT_EQ(editorState.cursorOffset, 13);
        ASSERT_EQ(conCell(25 + 13, 8).code, code);
    }
    expectRestUntouched(17, 1);
}

// Codes 1 to 31 must be rejected by text fields just as by digits and options. The dirty marks are
// cleared for each field, so a failure names the field that drew something.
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
    typeIntoField('Z');
    // Position -1 of the title would be image byte 3, just in front of the field.
    makeCurrent(fieldIndex(FieldTitleLine), -1);
    typeIntoField('Z');
    expectRestUntouched(0, 0);
}

// Digits typed into a disabled address are stored although the screen keeps saying "Disable". The
// first byte ends as 0x87, with the flag still set; the option step clears the flag to give 0x07,
// and the digits typed earlier appear.
TEST_F(FieldTest, DisabledAddressShowsDigitsOnceFlagCleared) {
    int field = fieldIndex(FieldAddress3);
    makeCurrent(field, 0);
    for (const char *k = "7654321"; *k; k++) typeIntoField(*k);
    EXPECT_EQ(fieldCells(field, 7), "Disable");
    stepOption(StepUp);
    EXPECT_EQ(peek(40, 4), (std::vector<int>{0x07, 0x65, 0x43, 0x21}));
    EXPECT_EQ(fieldCells(field, 7), "7654321");
}

TEST_F(FieldTest, SetDecimalDigitIgnoresNonDigits) {
    // The characters '/' and ':' lie directly below '0' and above '9', so they catch a range check
    // that is off by one at either end.
    setDecimalDigit(pagerImage, 2, 0, '/');
    setDecimalDigit(pagerImage, 2, 1, ':');
    setDecimalDigit(pagerImage, 2, 2, 'A');
    expectRestUntouched(0, 0);
    // Field 2 is the password at byte 56. Its digit 3 is the low nibble of the second byte, so 7
    // turns 00 00 into 00 07.
    setDecimalDigit(pagerImage, 2, 3, '0' + 7);
    EXPECT_EQ(peek(56, 2), (std::vector<int>{0x00, 0x07}));
}

// ---------------------------------------------------------------- counting

struct CounterCase {
    const char *what;
    // Four bytes, as the test copies exactly that many into the address. They hold eight nibbles,
    // and the top one also carries the disable flag.
    std::vector<int> before;
    StepDirection direction;
    std::vector<int> after;
    const char *shown;
};

// The bytes count as one eight-digit decimal number. Going up from 2097151 or above gives 0, and
// going down from 0 gives 2097151; a larger number going down just loses one. A set flag makes the
// number huge: 81234569 goes up to 0, which enables the address, and 80000000 goes down to
// 79999999. A nibble above 9 keeps its weight: 00 0A 00 00 is 10 * 10000, so one up is 100001.
const CounterCase kCounterCases[] = {
    {"up by one", {0x01, 0x23, 0x45, 0x67}, StepUp, {0x01, 0x23, 0x45, 0x68}, "1234568"},
    {"down by one", {0x01, 0x23, 0x45, 0x67}, StepDown, {0x01, 0x23, 0x45, 0x66}, "1234566"},
    {"carry", {0x00, 0x09, 0x99, 0x99}, StepUp, {0x00, 0x10, 0x00, 0x00}, "0100000"},
    {"borrow", {0x00, 0x10, 0x00, 0x00}, StepDown, {0x00, 0x09, 0x99, 0x99}, "0099999"},
    {"bound minus one up", {0x02, 0x09, 0x71, 0x50}, StepUp, {0x02, 0x09, 0x71, 0x51}, "2097151"},
    {"bound up wraps", {0x02, 0x09, 0x71, 0x51}, StepUp, {0x00, 0x00, 0x00, 0x00}, "0000000"},
    {"zero down wraps", {0x00, 0x00, 0x00, 0x00}, StepDown, {0x02, 0x09, 0x71, 0x51}, "2097151"},
    {"bound down", {0x02, 0x09, 0x71, 0x51}, StepDown, {0x02, 0x09, 0x71, 0x50}, "2097150"},
    {"above bound up", {0x09, 0x99, 0x99, 0x99}, StepUp, {0x00, 0x00, 0x00, 0x00}, "0000000"},
    {"above bound down", {0x09, 0x99, 0x99, 0x99}, StepDown, {0x09, 0x99, 0x99, 0x98}, "9999998"},
    {"disabled up enables", {0x81, 0x23, 0x45, 0x69}, StepUp, {0x00, 0x00, 0x00, 0x00}, "0000000"},
    {"disabled down stays",
     {0x81, 0x23, 0x45, 0x69},
     StepDown,
     {0x81, 0x23, 0x45, 0x68},
     "Disable"},
    {"disabled borrow into flag",
     {0x80, 0x00, 0x00, 0x00},
     StepDown,
     {0x79, 0x99, 0x99, 0x99},
     "Disable"},
    {"non-BCD read as digits",
     {0x00, 0x0A, 0x00, 0x00},
     StepUp,
     {0x00, 0x10, 0x00, 0x01},
     "0100001"},
};

// Prints only the description of the count; the field id is the other half of the tuple.
void PrintTo(const CounterCase &c, std::ostream *os) {
    *os << c.what;
}

// The parameter is a pair, the count to make and the address field to make it in, so the same
// table serves several fields.
class CounterTest : public FieldTest,
                    public ::testing::WithParamInterface<std::tuple<CounterCase, int16_t>> {};

TEST_P(CounterTest, CountsWithWrapAndShowsTheField) {
    const CounterCase &c = std::get<0>(GetParam());
    int field = fieldIndex(std::get<1>(GetParam()));
    int offset = FieldTable[field].imageOffset;
    for (size_t i = 0; i < 4; i++) pagerImage[offset + i] = c.before[i];
    // The cursor stands in the middle of the number to show that counting works on the whole value
    // wherever the cursor is, and leaves it there.
    makeCurrent(field, 3);
    stepCounter(c.direction);
    EXPECT_EQ(peek(offset, 4), c.after);
    // Excepts just the four bytes of this address, so a carry or borrow that ran into a
    // neighbouring field would be noticed.
    expectRestUntouched(offset, 4);
    EXPECT_EQ(fieldCells(field, 7), c.shown);
    EXPECT_EQ(editorState.cursorOffset, 3);
}

// Combines each of the 14 counts with the first and the last address field, 28 tests in all.
INSTANTIATE_TEST_SUITE_P(Counting, CounterTest,
                         ::testing::Combine(::testing::ValuesIn(kCounterCases),
                                            ::testing::Values(FieldAddress1, FieldAddress4)),
                         [](const auto &info) {
                             // The description alone would occur once per field, so a number made
                             // from the field id is added to keep the names unique.
                             return caseName(std::get<0>(info.param).what) + "_" +
                                    std::to_string(std::get<1>(info.param) - 1);
                         });

TEST_F(FieldTest, CounterKeysOnOtherFieldsChangeAndDrawNothing) {
    for (int field = 0; field < kFieldCount; field++) {
        // Skips the four address fields, the ones that do count. The range test depends on their
        // ids being consecutive.
        if (FieldTable[field].id >= FieldAddress1 && FieldTable[field].id <= FieldAddress4)
            continue;
        makeCurrent(field, 0);
        // Done anew for each field, so a dirty row is blamed on the field whose counter keys were
        // just tried.
        clearDirtyRows();
        stepCounter(StepUp);
        stepCounter(StepDown);
        EXPECT_FALSE(anyRowDirty()) << FieldTable[field].name;
    }
    expectRestUntouched(0, 0);
}

} // namespace
