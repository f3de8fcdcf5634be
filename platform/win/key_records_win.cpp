// Key events of the Windows console to PC key codes.
#include "platform/win/key_records_win.h"

#include "platform/pc.h"
#include "platform/real/key_map.h"

namespace {

struct VirtualKeyScan {
    WORD virtualKey;
    uint8_t scan;
};

// The extended keys by their virtual key, which tells the grey keys and the keypad's alike
// (with Num Lock off), where the scan code would too but for the keypad's digits.
constexpr VirtualKeyScan kExtendedKeys[] = {
    {VK_F1, kScanF1},        {VK_F2, kScanF2},       {VK_F3, kScanF3},      {VK_F4, kScanF4},
    {VK_F5, kScanF1 + 4},    {VK_F6, kScanF1 + 5},   {VK_F7, kScanF1 + 6},  {VK_F8, kScanF1 + 7},
    {VK_F9, kScanF1 + 8},    {VK_F10, kScanF1 + 9},  {VK_F11, kScanF11},    {VK_F12, kScanF12},
    {VK_HOME, kScanHome},    {VK_UP, kScanUp},       {VK_PRIOR, kScanPgUp}, {VK_LEFT, kScanLeft},
    {VK_CLEAR, kScanCentre}, {VK_RIGHT, kScanRight}, {VK_END, kScanEnd},    {VK_DOWN, kScanDown},
    {VK_NEXT, kScanPgDn},    {VK_INSERT, kScanIns},  {VK_DELETE, kScanDel},
};

struct VirtualKeyCode {
    WORD virtualKey;
    uint8_t code;
};

// Keys with a control code of their own, by their virtual key: not every console puts the code
// in the record (Wine's gives Esc without its character).
constexpr VirtualKeyCode kControlKeys[] = {
    {VK_ESCAPE, 27},
    {VK_BACK, 8},
    {VK_TAB, 9},
    {VK_RETURN, 13},
};

// Keys that only change what other keys do; their own events (and their repeats while held)
// type nothing.
constexpr WORD kModifierKeys[] = {VK_SHIFT,   VK_CONTROL, VK_MENU,   VK_LWIN, VK_RWIN,
                                  VK_CAPITAL, VK_NUMLOCK, VK_SCROLL, VK_APPS};

constexpr DWORD kAlt = LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED;
constexpr DWORD kCtrl = LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED;

int extendedScan(WORD virtualKey) {
    for (const VirtualKeyScan &k : kExtendedKeys)
        if (k.virtualKey == virtualKey) return k.scan;
    return -1;
}

int controlCode(WORD virtualKey) {
    for (const VirtualKeyCode &k : kControlKeys)
        if (k.virtualKey == virtualKey) return k.code;
    return 0;
}

bool isModifier(WORD virtualKey) {
    for (WORD m : kModifierKeys)
        if (m == virtualKey) return true;
    return false;
}

bool isSurrogate(wchar_t c) {
    return c >= 0xD800 && c <= 0xDFFF; // beyond code page 437 in any case
}

int extended(uint8_t scan, uint8_t out[2]) {
    out[0] = 0;
    out[1] = scan;
    return 2;
}

} // namespace

int pcKeysFromKeyRecord(const KEY_EVENT_RECORD &record, uint8_t out[2]) {
    WORD key = record.wVirtualKeyCode;
    wchar_t character = record.uChar.UnicodeChar;
    DWORD state = record.dwControlKeyState;
    // A character made with Alt and the keypad's digits comes with the release of Alt.
    if (!record.bKeyDown) {
        if (key != VK_MENU || character == 0 || isSurrogate(character)) return 0;
        return pcKeysFromCharacter(static_cast<uint32_t>(character), out);
    }
    if (isModifier(key)) return 0;
    int scan = extendedScan(key);
    if (scan >= 0) {
        // As from a terminal, a modified extended key is another key, which nothing here uses.
        if (state & (kAlt | kCtrl | SHIFT_PRESSED)) return 0;
        return extended(static_cast<uint8_t>(scan), out);
    }
    if (key == VK_TAB && (state & SHIFT_PRESSED) && !(state & (kAlt | kCtrl)))
        return extended(kScanBackTab, out);
    if (character == 0 && !(state & (kAlt | kCtrl)))
        character = static_cast<wchar_t>(controlCode(key));
    if (character == 0 || isSurrogate(character)) return 0;
    // Alt with a key is a command elsewhere; AltGr (seen as Ctrl with Alt) types the character
    // of the keyboard's layout.
    if ((state & kAlt) && !(state & kCtrl)) return 0;
    return pcKeysFromCharacter(static_cast<uint32_t>(character), out);
}
