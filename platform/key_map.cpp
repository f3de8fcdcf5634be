// Keeps the curses key constants out of the program: only their values are needed here.
#include "platform/key_map.h"
#include "platform/cp437.h"
#include <curses.h>

namespace {

struct ExtendedKey {
    int curses;
    uint8_t scan;
};

// Function keys, the cursor block and the keypad with its number lock off.
constexpr ExtendedKey kExtendedKeys[] = {
    {KEY_UP, 72},    {KEY_DOWN, 80},   {KEY_LEFT, 75},   {KEY_RIGHT, 77}, {KEY_PPAGE, 73},
    {KEY_NPAGE, 81}, {KEY_HOME, 71},   {KEY_END, 79},    {KEY_IC, 82},    {KEY_DC, 83},
    {KEY_A1, 71},    {KEY_A3, 73},     {KEY_B2, 76},     {KEY_C1, 79},    {KEY_C3, 81},
    {KEY_BTAB, 15},  {KEY_F(11), 133}, {KEY_F(12), 134},
};

int extended(uint8_t scan, uint8_t out[2]) {
    out[0] = 0;
    out[1] = scan;
    return 2;
}

} // namespace

int pcKeysFromTerminal(bool isKeyCode, uint32_t value, uint8_t out[2]) {
    if (isKeyCode) {
        int key = static_cast<int>(value);
        if (key >= KEY_F(1) && key <= KEY_F(10)) {
            return extended(static_cast<uint8_t>(59 + key - KEY_F(1)), out);
        }
        if (key == KEY_BACKSPACE) {
            out[0] = 8;
            return 1;
        }
        if (key == KEY_ENTER) {
            out[0] = 13;
            return 1;
        }
        for (const ExtendedKey &k : kExtendedKeys) {
            if (k.curses == key) return extended(k.scan, out);
        }
        return 0;
    }
    // Terminals send 127 or 8 for Backspace and 13 or 10 for Enter.
    if (value == 127 || value == 8) {
        out[0] = 8;
        return 1;
    }
    if (value == 10 || value == 13) {
        out[0] = 13;
        return 1;
    }
    // A lone 0 would start an extended key; Ctrl-@ has no use here.
    if (value == 0) return 0;
    if (value < 0x80) {
        out[0] = static_cast<uint8_t>(value);
        return 1;
    }
    // Only glyphs of the upper half: a typed arrow or smiley must not act as Esc, Tab or Enter.
    int code = cp437FromUnicode(static_cast<char32_t>(value));
    if (code < 0x80) return 0;
    out[0] = static_cast<uint8_t>(code);
    return 1;
}
