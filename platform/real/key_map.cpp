// The terminal key decoder: escape sequences, UTF-8 and plain bytes to PC key codes.
#include "platform/real/key_map.h"
#include "platform/cp437.h"
#include "platform/pc.h"

namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr int kLongestSequence = 32; // anything longer is noise, not a key
// The rest of a key that has begun. Terminals write a key in one piece (tmux split none of
// 2,400 keys, also with two busy loops on its two cores); a writer of one byte per write,
// preempted between them, took up to 30 ms with two busy loops on two cores and 78 ms with
// six on one; a USB serial adapter holds bytes for up to 16 ms. A person's next key after
// Alt+key comes later than this.
constexpr int kSequenceRestMillis = 100;
constexpr int kMouseReportBytes = 3; // ESC [ M, then button, column and row

struct LetterKey {
    char letter;
    uint8_t scan;
};

// Final letters of CSI (ESC [) and SS3 (ESC O) sequences: cursor keys in normal and
// application mode, xterm's Home/End, PF1..PF4 / F1..F4 and the keypad centre.
constexpr LetterKey kLetterKeys[] = {
    {'A', kScanUp},   {'B', kScanDown},   {'C', kScanRight},  {'D', kScanLeft},
    {'H', kScanHome}, {'F', kScanEnd},    {'E', kScanCentre}, {'G', kScanCentre},
    {'P', kScanF1},   {'Q', kScanF1 + 1}, {'R', kScanF1 + 2}, {'S', kScanF1 + 3},
};

struct NumberKey {
    int number;
    uint8_t scan;
};

// ESC [ n ~: vt220 editing keys (Find/Select as Home/End), rxvt's Home/End (7, 8) and the
// function keys of xterm, vt220, linux, rxvt, screen and tmux.
constexpr NumberKey kTildeKeys[] = {
    {1, kScanHome},    {2, kScanIns},     {3, kScanDel},     {4, kScanEnd},     {5, kScanPgUp},
    {6, kScanPgDn},    {7, kScanHome},    {8, kScanEnd},     {11, kScanF1},     {12, kScanF1 + 1},
    {13, kScanF1 + 2}, {14, kScanF1 + 3}, {15, kScanF1 + 4}, {17, kScanF1 + 5}, {18, kScanF1 + 6},
    {19, kScanF1 + 7}, {20, kScanF1 + 8}, {21, kScanF1 + 9}, {23, kScanF11},    {24, kScanF12},
};

// ESC O x of the keypad in application mode: the characters its keys are labelled with.
constexpr char kKeypadFirst = 'j';
constexpr char kKeypadChars[] = "*+,-./0123456789"; // ESC O j .. ESC O y

int extended(uint8_t scan, uint8_t out[2], int *count) {
    out[0] = 0;
    out[1] = scan;
    *count = 2;
    return 2;
}

int letterScan(uint8_t letter) {
    for (const LetterKey &k : kLetterKeys)
        if (k.letter == letter) return k.scan;
    return -1;
}

int tildeScan(int number) {
    for (const NumberKey &k : kTildeKeys)
        if (k.number == number) return k.scan;
    return -1;
}

// The result for a sequence of `used` bytes: the key, or nothing (a modified or unknown key).
int sequence(int used, int scan, uint8_t out[2], int *count) {
    *count = 0;
    if (scan >= 0) extended(static_cast<uint8_t>(scan), out, count);
    return used;
}

int typedSequence(int used, int code, uint8_t out[2], int *count) {
    *count = pcKeysFromCharacter(static_cast<uint32_t>(code), out);
    return used;
}

// Bytes still missing to finish a sequence: wait, or drop what came when nothing more will.
int unfinished(int length, bool complete, int *count) {
    *count = 0;
    return complete ? length : 0;
}

// ESC [ parameters intermediates final, from bytes[2]. Parameters are numbers separated by ';'.
// A modifier parameter other than 1 (Shift, Alt, Ctrl ...) makes it another key, which is
// dropped; so are private sequences (a '<', '=', '>' or '?' parameter), mouse and focus reports.
int decodeCsi(const uint8_t *bytes, int length, bool complete, uint8_t out[2], int *count) {
    // A mouse report of a terminal left in mouse mode: three bytes of any value follow.
    if (length > 2 && bytes[2] == 'M') {
        int used = 3 + kMouseReportBytes;
        if (length < used) return unfinished(length, complete, count);
        return sequence(used, -1, out, count);
    }
    // linux console: ESC [ [ A .. ESC [ [ E are F1..F5.
    if (length > 2 && bytes[2] == '[') {
        if (length == 3) return unfinished(length, complete, count);
        uint8_t letter = bytes[3];
        if (letter < 0x20 || letter > 0x7E) return sequence(3, -1, out, count);
        return sequence(4, letter >= 'A' && letter <= 'E' ? kScanF1 + (letter - 'A') : -1, out,
                        count);
    }
    int numbers[2] = {-1, -1};
    int numberCount = 0;
    bool privateMarker = false;
    bool extraParameters = false;
    int i = 2;
    for (; i < length; i++) {
        uint8_t b = bytes[i];
        if (b >= '0' && b <= '9') {
            if (numberCount == 0) numberCount = 1;
            int &n = numbers[numberCount - 1];
            if (numberCount <= 2) n = (n < 0 ? 0 : n) * 10 + (b - '0');
            if (n > 9999) n = 9999;
        } else if (b == ';') {
            if (numberCount == 0) numberCount = 1;
            if (numberCount < 2)
                numberCount++;
            else
                extraParameters = true;
        } else if (b == ':' || (b >= '<' && b <= '?')) {
            privateMarker = true;
        } else {
            break;
        }
        if (i >= kLongestSequence) return sequence(i + 1, -1, out, count);
    }
    // rxvt ends its modified keys with '$' (Shift), '^' (Ctrl) or '@' (both): all dropped.
    if (i < length && bytes[i] == '$') return sequence(i + 1, -1, out, count);
    for (; i < length && bytes[i] >= 0x20 && bytes[i] <= 0x2F; i++) { // intermediates
        if (i >= kLongestSequence) return sequence(i + 1, -1, out, count);
        privateMarker = true;
    }
    if (i == length) return unfinished(length, complete, count);
    uint8_t final = bytes[i];
    int used = i + 1;
    // A byte that cannot be part of a sequence cuts it off; it starts the next key.
    if (final < 0x40 || final > 0x7E) return sequence(i, -1, out, count);
    if (privateMarker || extraParameters) return sequence(used, -1, out, count);

    int first = numbers[0];
    int modifier = numbers[1];
    bool plain = modifier <= 1; // absent, or 1: no modifier
    if (final == '~') return sequence(used, plain ? tildeScan(first) : -1, out, count);
    if (final == 'Z') return sequence(used, first <= 1 && plain ? kScanBackTab : -1, out, count);
    // A letter key with a parameter is xterm's modified form (ESC [ 1 ; 5 A); ESC [ P without
    // parameters is no key.
    int scan = letterScan(final);
    bool isFunction = final >= 'P' && final <= 'S';
    if (first > 1 || !plain || (isFunction && numberCount == 0)) scan = -1;
    return sequence(used, scan, out, count);
}

// ESC O final, from bytes[2]; old xterms put a modifier digit in between (ESC O 5 A).
int decodeSs3(const uint8_t *bytes, int length, bool complete, uint8_t out[2], int *count) {
    int i = 2;
    bool modified = false;
    for (; i < length && bytes[i] >= '0' && bytes[i] <= '9'; i++) {
        if (bytes[i] != '1') modified = true;
        if (i >= kLongestSequence) return sequence(i + 1, -1, out, count);
    }
    if (i == length) return unfinished(length, complete, count);
    uint8_t final = bytes[i];
    if (final < 0x40 || final > 0x7E) {
        // Alt+Shift+O followed by another key: drop the pair, keep the key.
        return sequence(i, -1, out, count);
    }
    int used = i + 1;
    if (modified) return sequence(used, -1, out, count);
    if (final == 'M') return typedSequence(used, 13, out, count);
    if (final == 'X') return typedSequence(used, '=', out, count);
    if (final >= kKeypadFirst && final < kKeypadFirst + static_cast<int>(sizeof kKeypadChars) - 1)
        return typedSequence(used, kKeypadChars[final - kKeypadFirst], out, count);
    return sequence(used, letterScan(final), out, count);
}

// One UTF-8 character from bytes[0]: its length, 0 when more bytes are needed, or -1 when the
// bytes are no valid UTF-8 (the first byte is dropped then).
int utf8Length(const uint8_t *bytes, int length, bool complete, uint32_t *value) {
    uint8_t lead = bytes[0];
    int need;
    uint32_t v;
    if (lead < 0x80) {
        *value = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        need = 2;
        v = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 3;
        v = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 4;
        v = lead & 0x07;
    } else {
        return -1;
    }
    for (int i = 1; i < need; i++) {
        if (i == length) return complete ? -1 : 0;
        if ((bytes[i] & 0xC0) != 0x80) return -1;
        v = (v << 6) | (bytes[i] & 0x3F);
    }
    static const uint32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (v < kSmallest[need] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return -1;
    *value = v;
    return need;
}

int decodeCharacter(const uint8_t *bytes, int length, bool complete, bool utf8, uint8_t out[2],
                    int *count) {
    *count = 0;
    if (!utf8) return typedSequence(1, bytes[0], out, count);
    uint32_t value = 0;
    int n = utf8Length(bytes, length, complete, &value);
    if (n == 0) return 0;
    if (n < 0) return 1;
    return typedSequence(n, static_cast<int>(value), out, count);
}

} // namespace

int pcKeysFromCharacter(uint32_t value, uint8_t out[2]) {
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

int pcKeyRestMillis(const uint8_t *bytes, int length, int loneEscMillis) {
    for (int i = 0; i < length; i++)
        if (bytes[i] != kEsc) return kSequenceRestMillis;
    return loneEscMillis;
}

int pcKeysFromBytes(const uint8_t *bytes, int length, bool complete, bool utf8, uint8_t out[2],
                    int *count) {
    *count = 0;
    if (length <= 0) return 0;
    if (bytes[0] != kEsc) return decodeCharacter(bytes, length, complete, utf8, out, count);
    if (length == 1) {
        if (!complete) return 0;
        out[0] = kEsc;
        *count = 1;
        return 1;
    }
    uint8_t second = bytes[1];
    if (second == '[' || second == 'O') {
        // With nothing behind them, once nothing more comes, these are Alt+[ and Alt+O.
        return second == '[' ? decodeCsi(bytes, length, complete, out, count)
                             : decodeSs3(bytes, length, complete, out, count);
    }
    if (second == kEsc) {
        // rxvt's Alt+key: ESC before a whole sequence. Esc pressed twice is one Esc.
        if (length == 2) {
            if (!complete) return 0;
            out[0] = kEsc;
            *count = 1;
            return 2;
        }
        if (bytes[2] == '[' || bytes[2] == 'O') {
            uint8_t ignored[2];
            int used = pcKeysFromBytes(bytes + 1, length - 1, complete, utf8, ignored, count);
            *count = 0;
            return used == 0 ? 0 : used + 1;
        }
        out[0] = kEsc;
        *count = 1;
        return 2;
    }
    // Alt+key: ESC before a character, which goes with it.
    int used = decodeCharacter(bytes + 1, length - 1, complete, utf8, out, count);
    *count = 0;
    if (used == 0) return 0;
    return used + 1;
}
