// Terminal input to PC key codes, and the code-page-437 glyph table behind the screen.
#include "platform/cp437.h"
#include "platform/key_map.h"

#include <clocale>
#include <curses.h>
#include <cwchar>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::vector<int> keys(bool isKeyCode, uint32_t value) {
    uint8_t out[2] = {0xEE, 0xEE};
    int n = pcKeysFromTerminal(isKeyCode, value, out);
    return std::vector<int>(out, out + n);
}

struct KeyCase {
    const char *what;
    bool isKeyCode;
    uint32_t value;
    std::vector<int> codes;
};

TEST(TerminalKeys, MapsToPcCodes) {
    const KeyCase cases[] = {
        {"F1", true, KEY_F(1), {0, 59}},
        {"F3", true, KEY_F(3), {0, 61}},
        {"F4", true, KEY_F(4), {0, 62}},
        {"F10", true, KEY_F(10), {0, 68}},
        {"F11", true, KEY_F(11), {0, 133}},
        {"F12", true, KEY_F(12), {0, 134}},
        {"Up", true, KEY_UP, {0, 72}},
        {"Down", true, KEY_DOWN, {0, 80}},
        {"Left", true, KEY_LEFT, {0, 75}},
        {"Right", true, KEY_RIGHT, {0, 77}},
        {"PgUp", true, KEY_PPAGE, {0, 73}},
        {"PgDn", true, KEY_NPAGE, {0, 81}},
        {"Home", true, KEY_HOME, {0, 71}},
        {"End", true, KEY_END, {0, 79}},
        {"Ins", true, KEY_IC, {0, 82}},
        {"Del", true, KEY_DC, {0, 83}},
        {"keypad PgUp", true, KEY_A3, {0, 73}},
        {"Backspace key", true, KEY_BACKSPACE, {8}},
        {"keypad Enter", true, KEY_ENTER, {13}},
        {"F13 (shifted F1)", true, KEY_F(13), {}},
        {"mouse", true, KEY_MOUSE, {}},
        {"Esc", false, 27, {27}},
        {"Tab", false, 9, {9}},
        {"Backspace as DEL", false, 127, {8}},
        {"Backspace as ^H", false, 8, {8}},
        {"Enter as CR", false, 13, {13}},
        {"Enter as LF", false, 10, {13}},
        {"Ctrl-A", false, 1, {1}},
        {"Ctrl-@ never starts an extended key", false, 0, {}},
        {"digit", false, '7', {'7'}},
        {"plus", false, '+', {'+'}},
        {"tilde", false, '~', {'~'}},
        {"e acute", false, 0xE9, {130}},
        {"u umlaut", false, 0xFC, {129}},
        {"pound", false, 0xA3, {156}},
        {"light shade", false, 0x2591, {176}},
        {"double corner", false, 0x2554, {201}},
        {"left arrow glyph is not Esc", false, 0x2190, {}},
        {"smiley glyph is not Ctrl-A", false, 0x263A, {}},
        {"euro sign (not in the code page)", false, 0x20AC, {}},
        {"C1 control", false, 0x9B, {}},
    };
    for (const KeyCase &c : cases) EXPECT_EQ(keys(c.isKeyCode, c.value), c.codes) << c.what;
}

TEST(Cp437, KnownGlyphs) {
    EXPECT_EQ(kCp437ToUnicode[0x00], U' ');
    EXPECT_EQ(kCp437ToUnicode[0x01], U'\u263A');
    EXPECT_EQ(kCp437ToUnicode[0x10], U'\u25BA');
    EXPECT_EQ(kCp437ToUnicode[0x11], U'\u25C4');
    EXPECT_EQ(kCp437ToUnicode[0x18], U'\u2191');
    EXPECT_EQ(kCp437ToUnicode[0x19], U'\u2193');
    EXPECT_EQ(kCp437ToUnicode[0x1B], U'\u2190');
    EXPECT_EQ(kCp437ToUnicode[0x41], U'A');
    EXPECT_EQ(kCp437ToUnicode[0x7F], U'\u2302');
    EXPECT_EQ(kCp437ToUnicode[0xB0], U'\u2591');
    EXPECT_EQ(kCp437ToUnicode[0xBA], U'\u2551');
    EXPECT_EQ(kCp437ToUnicode[0xC9], U'\u2554');
    EXPECT_EQ(kCp437ToUnicode[0xCD], U'\u2550');
    EXPECT_EQ(kCp437ToUnicode[0xE1], U'\u00DF');
    EXPECT_EQ(kCp437ToUnicode[0xFE], U'\u25A0');
}

TEST(Cp437, EveryCodeRoundTripsAndIsOneColumnWide) {
    const char *saved = setlocale(LC_CTYPE, nullptr);
    std::string restore = saved ? saved : "C";
    ASSERT_NE(setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    for (int code = 0; code < 256; ++code) {
        char32_t glyph = kCp437ToUnicode[code];
        // Code 0 shares the blank with 0x20.
        EXPECT_EQ(cp437FromUnicode(glyph), code == 0 ? 0x20 : code) << "code " << code;
        EXPECT_GE(glyph, U' ') << "no glyph may be a control code: " << code;
        EXPECT_FALSE(glyph >= 0x7F && glyph < 0xA0) << "code " << code;
        EXPECT_EQ(wcwidth(static_cast<wchar_t>(glyph)), 1) << "code " << code;

        char utf8[4];
        int n = cp437ToUtf8(static_cast<uint8_t>(code), utf8);
        mbstate_t state{};
        wchar_t decoded = 0;
        ASSERT_EQ(mbrtowc(&decoded, utf8, n, &state), static_cast<size_t>(n)) << "code " << code;
        EXPECT_EQ(static_cast<char32_t>(decoded), glyph) << "code " << code;
    }
    setlocale(LC_CTYPE, restore.c_str());
}

TEST(Cp437, GlyphsOutsideTheCodePage) {
    EXPECT_EQ(cp437FromUnicode(U'\u20AC'), -1);
    EXPECT_EQ(cp437FromUnicode(U'\u4E00'), -1);
    EXPECT_EQ(cp437FromUnicode(0x80), -1);
    EXPECT_EQ(cp437FromUnicode(U'\u00A0'), 0xFF);
}

} // namespace
