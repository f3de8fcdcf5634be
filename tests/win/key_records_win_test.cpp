// The console's key records to PC key codes, as a table: each row one record as the console
// gives it and the codes the program must see (those of the terminal backend for the same key).
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>

#include "platform/pc.h"
#include "platform/win/key_records_win.h"

namespace {

constexpr DWORD kNone = 0;
constexpr DWORD kAltGr = RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED; // as Windows reports AltGr
constexpr int kNoCode = -1;

struct Row {
    const char *what;
    bool down;
    WORD virtualKey;
    WORD scan;
    wchar_t character;
    DWORD state;
    int first, second; // the codes expected; kNoCode where fewer
};

constexpr Row kRows[] = {
    // Ordinary keys: their character.
    {"a", true, 'A', 30, L'a', kNone, 'a', kNoCode},
    {"Shift-a", true, 'A', 30, L'A', SHIFT_PRESSED, 'A', kNoCode},
    {"digit", true, '1', 2, L'1', kNone, '1', kNoCode},
    {"Enter", true, VK_RETURN, 28, L'\r', kNone, 13, kNoCode},
    {"Backspace", true, VK_BACK, 14, L'\b', kNone, 8, kNoCode},
    {"Tab", true, VK_TAB, 15, L'\t', kNone, 9, kNoCode},
    {"Esc", true, VK_ESCAPE, 1, 0x1B, kNone, 27, kNoCode},
    {"Esc without its character (Wine)", true, VK_ESCAPE, 1, 0, kNone, 27, kNoCode},
    {"Ctrl-A", true, 'A', 30, 1, LEFT_CTRL_PRESSED, 1, kNoCode},
    {"keypad digit, Num Lock on", true, VK_NUMPAD5, 76, L'5', NUMLOCK_ON, '5', kNoCode},
    {"code page 437 letter", true, 0xDE, 40, L'\u00e4', kNone, 0x84, kNoCode},
    {"a smiley, code 1 in code page 437", true, 'X', 45, L'\u263a', kNone, kNoCode, kNoCode},
    // Extended keys: 0, then the PC's scan code.
    {"F1", true, VK_F1, 59, 0, kNone, 0, kScanF1},
    {"F2", true, VK_F2, 60, 0, kNone, 0, kScanF2},
    {"F3", true, VK_F3, 61, 0, kNone, 0, kScanF3},
    {"F10", true, VK_F10, 68, 0, kNone, 0, kScanF1 + 9},
    {"F11", true, VK_F11, 87, 0, kNone, 0, kScanF11},
    {"F12", true, VK_F12, 88, 0, kNone, 0, kScanF12},
    {"Up", true, VK_UP, 72, 0, ENHANCED_KEY, 0, kScanUp},
    {"Down", true, VK_DOWN, 80, 0, ENHANCED_KEY, 0, kScanDown},
    {"Left", true, VK_LEFT, 75, 0, ENHANCED_KEY, 0, kScanLeft},
    {"Right", true, VK_RIGHT, 77, 0, ENHANCED_KEY, 0, kScanRight},
    {"Home", true, VK_HOME, 71, 0, ENHANCED_KEY, 0, kScanHome},
    {"End", true, VK_END, 79, 0, ENHANCED_KEY, 0, kScanEnd},
    {"PgUp", true, VK_PRIOR, 73, 0, ENHANCED_KEY, 0, kScanPgUp},
    {"PgDn", true, VK_NEXT, 81, 0, ENHANCED_KEY, 0, kScanPgDn},
    {"Ins", true, VK_INSERT, 82, 0, ENHANCED_KEY, 0, kScanIns},
    {"Del", true, VK_DELETE, 83, 0, ENHANCED_KEY, 0, kScanDel},
    {"keypad 8, Num Lock off", true, VK_UP, 72, 0, kNone, 0, kScanUp},
    {"keypad 5, Num Lock off", true, VK_CLEAR, 76, 0, kNone, 0, kScanCentre},
    {"Shift-Tab", true, VK_TAB, 15, L'\t', SHIFT_PRESSED, 0, kScanBackTab},
    // Nothing: releases, modifiers on their own and repeating, Alt with a key, modified
    // extended keys, dead keys.
    {"release of a", false, 'A', 30, L'a', kNone, kNoCode, kNoCode},
    {"release of F2", false, VK_F2, 60, 0, kNone, kNoCode, kNoCode},
    {"Shift", true, VK_SHIFT, 42, 0, SHIFT_PRESSED, kNoCode, kNoCode},
    {"Ctrl", true, VK_CONTROL, 29, 0, LEFT_CTRL_PRESSED, kNoCode, kNoCode},
    {"Alt", true, VK_MENU, 56, 0, LEFT_ALT_PRESSED, kNoCode, kNoCode},
    {"AltGr's own press", true, VK_MENU, 56, 0, kAltGr | ENHANCED_KEY, kNoCode, kNoCode},
    {"Caps Lock", true, VK_CAPITAL, 58, 0, CAPSLOCK_ON, kNoCode, kNoCode},
    {"Num Lock", true, VK_NUMLOCK, 69, 0, NUMLOCK_ON | ENHANCED_KEY, kNoCode, kNoCode},
    {"Windows key", true, VK_LWIN, 91, 0, ENHANCED_KEY, kNoCode, kNoCode},
    {"Alt-a", true, 'A', 30, L'a', LEFT_ALT_PRESSED, kNoCode, kNoCode},
    {"Alt-Esc", true, VK_ESCAPE, 1, 0, LEFT_ALT_PRESSED, kNoCode, kNoCode},
    {"Alt-F2", true, VK_F2, 60, 0, LEFT_ALT_PRESSED, kNoCode, kNoCode},
    {"Shift-F2", true, VK_F2, 60, 0, SHIFT_PRESSED, kNoCode, kNoCode},
    {"Ctrl-Up", true, VK_UP, 72, 0, LEFT_CTRL_PRESSED | ENHANCED_KEY, kNoCode, kNoCode},
    {"AltGr-q without a character", true, 'Q', 16, 0, kAltGr, kNoCode, kNoCode},
    {"Ctrl-Alt-a", true, 'A', 30, 0, LEFT_CTRL_PRESSED | LEFT_ALT_PRESSED, kNoCode, kNoCode},
    {"dead key", true, VK_OEM_6, 13, 0, kNone, kNoCode, kNoCode},
    {"half of a surrogate pair", true, 0, 0, static_cast<wchar_t>(0xD83D), kNone, kNoCode, kNoCode},
    // What the layout types with AltGr is the character, and so is a character made with
    // Alt and the keypad's digits, which comes with Alt's release.
    {"AltGr-q typing @", true, 'Q', 16, L'@', kAltGr, '@', kNoCode},
    {"AltGr-e typing a code page 437 glyph", true, 'E', 18, L'\u00e9', kAltGr, 0x82, kNoCode},
    {"Alt released with Alt-0228", false, VK_MENU, 56, L'\u00e4', kNone, 0x84, kNoCode},
    {"Alt released after Alt-a", false, VK_MENU, 56, 0, kNone, kNoCode, kNoCode},
};

KEY_EVENT_RECORD recordOf(const Row &row) {
    KEY_EVENT_RECORD r;
    memset(&r, 0, sizeof r);
    r.bKeyDown = row.down;
    r.wRepeatCount = 1;
    r.wVirtualKeyCode = row.virtualKey;
    r.wVirtualScanCode = row.scan;
    r.uChar.UnicodeChar = row.character;
    r.dwControlKeyState = row.state;
    return r;
}

TEST(KeyRecordsWin, EachRecordGivesTheTerminalsCodes) {
    for (const Row &row : kRows) {
        SCOPED_TRACE(row.what);
        uint8_t out[2] = {0xEE, 0xEE};
        int count = pcKeysFromKeyRecord(recordOf(row), out);
        int expected = row.first == kNoCode ? 0 : row.second == kNoCode ? 1 : 2;
        ASSERT_EQ(count, expected);
        if (count >= 1) {
            EXPECT_EQ(out[0], row.first);
        }
        if (count == 2) {
            EXPECT_EQ(out[1], row.second);
        }
    }
}

// Num Lock and Caps Lock are states, not modifiers: an extended key with either on is still
// the key.
TEST(KeyRecordsWin, LockStatesDoNotModifyExtendedKeys) {
    for (DWORD state : {NUMLOCK_ON, CAPSLOCK_ON, SCROLLLOCK_ON}) {
        KEY_EVENT_RECORD r = recordOf({"F2", true, VK_F2, 60, 0, state, 0, kScanF2});
        uint8_t out[2];
        ASSERT_EQ(pcKeysFromKeyRecord(r, out), 2);
        EXPECT_EQ(out[1], kScanF2);
    }
}

} // namespace
