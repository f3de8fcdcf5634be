// Terminal input bytes to PC key codes, and the code-page-437 glyph table behind the screen.
#include "platform/cp437.h"
#include "platform/pc.h"
#include "platform/real/key_map.h"

#include <clocale>
#include <cwchar>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Decodes bytes as the terminal input does: whole keys while more may come, and at the end,
// once nothing more comes, whatever is left.
std::vector<int> decode(const std::string &input, bool utf8 = true) {
    std::vector<int> codes;
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(input.data());
    int length = static_cast<int>(input.size());
    // The decoder is first told that more bytes may come. Once it takes nothing, complete turns
    // true and stays so for the rest of the input. A lone ESC goes through both rounds: 0 bytes
    // used at first, since it could begin a longer key, then 27 once nothing can follow.
    bool complete = false;
    while (length > 0) {
        // The filler shows up as 238 in the codes if the decoder counts a byte it did not write,
        // and the -1 exposes a call that takes bytes without setting count.
        uint8_t out[2] = {0xEE, 0xEE};
        int count = -1;
        // used counts input bytes and count counts output codes, and the two are independent. PgUp
        // turns four bytes into two codes, an unknown sequence uses bytes and gives no code, and
        // used == 0 means the key is still unfinished.
        int used = pcKeysFromBytes(bytes, length, complete, utf8, out, &count);
        if (used == 0) {
            EXPECT_FALSE(complete) << "a complete input must always make progress";
            // EXPECT_FALSE only records the failure and carries on, so without this break a
            // decoder that makes no progress would loop here forever.
            if (complete) break;
            complete = true;
            continue;
        }
        EXPECT_GE(count, 0);
        EXPECT_LE(used, length);
        codes.insert(codes.end(), out, out + count);
        bytes += used;
        length -= used;
    }
    return codes;
}

// bytes is a std::string because one case is a NUL byte, which a plain C string could not hold.
// what is printed on a mismatch to tell which row failed.
struct KeyCase {
    const char *what;
    std::string bytes;
    std::vector<int> codes;
};

// Keys without a character give two codes, 0 and then a key number. F1 to F10 run on from 59, so
// F5 is 63 and F10 is 68, but F11 and F12 are 133 and 134. kNone means that the bytes are used up
// and nothing is typed.
const std::vector<int> kF1 = {0, 59}, kF2 = {0, 60}, kF3 = {0, 61}, kUp = {0, 72}, kDown = {0, 80},
                       kLeft = {0, 75}, kRight = {0, 77}, kPgUp = {0, 73}, kPgDn = {0, 81},
                       kHome = {0, 71}, kEnd = {0, 79}, kNone = {};

// Terminals spell the same key differently, and each spelling has to end in the same codes: Home
// arrives here as ESC [ H, ESC O H, ESC [ 1 ~ or ESC [ 7 ~ and is 0, 71 each time.
TEST(TerminalKeys, FunctionAndCursorKeysOfEveryCommonTerminal) {
    const KeyCase cases[] = {
        // xterm, tmux and screen in both cursor modes
        {"F1 SS3", "\eOP", kF1},
        {"F2 SS3 (tmux under any TERM)", "\eOQ", kF2},
        {"F3 SS3", "\eOR", kF3},
        {"F4 SS3", "\eOS", {0, 62}},
        {"F5", "\e[15~", {0, 63}},
        {"F6", "\e[17~", {0, 64}},
        {"F10", "\e[21~", {0, 68}},
        {"F11", "\e[23~", {0, 133}},
        {"F12", "\e[24~", {0, 134}},
        {"Up normal", "\e[A", kUp},
        {"Down normal", "\e[B", kDown},
        {"Right normal", "\e[C", kRight},
        {"Left normal", "\e[D", kLeft},
        {"Up application", "\eOA", kUp},
        {"Down application", "\eOB", kDown},
        {"Right application", "\eOC", kRight},
        {"Left application", "\eOD", kLeft},
        {"Home xterm", "\e[H", kHome},
        {"End xterm", "\e[F", kEnd},
        {"Home application", "\eOH", kHome},
        {"End application", "\eOF", kEnd},
        {"Home vt220/tmux/screen/linux", "\e[1~", kHome},
        {"End vt220/tmux/screen/linux", "\e[4~", kEnd},
        {"Ins", "\e[2~", {0, 82}},
        {"Del", "\e[3~", {0, 83}},
        {"PgUp (also under TERM=vt100)", "\e[5~", kPgUp},
        {"PgDn", "\e[6~", kPgDn},
        {"keypad centre xterm", "\e[E", {0, 76}},
        {"keypad centre linux", "\e[G", {0, 76}},
        {"Shift-Tab", "\e[Z", {0, 15}},
        {"no modifier spelt out", "\e[1;1A", kUp},
        // vt100/vt220 and linux
        {"F1 linux", "\e[[A", kF1},
        {"F2 linux", "\e[[B", kF2},
        {"F5 linux", "\e[[E", {0, 63}},
        {"F1 vt220/rxvt", "\e[11~", kF1},
        {"F2 vt220/rxvt", "\e[12~", kF2},
        {"F3 vt220/rxvt", "\e[13~", kF3},
        {"F4 vt220/rxvt", "\e[14~", {0, 62}},
        // rxvt
        {"Home rxvt", "\e[7~", kHome},
        {"End rxvt", "\e[8~", kEnd},
        // keypad in application mode: what its keys are labelled with
        {"keypad Enter", "\eOM", {13}},
        {"keypad plus", "\eOk", {'+'}},
        {"keypad minus", "\eOm", {'-'}},
        {"keypad 7", "\eOw", {'7'}},
        {"keypad 0", "\eOp", {'0'}},
        {"keypad equals", "\eOX", {'='}},
    };
    for (const KeyCase &c : cases) EXPECT_EQ(decode(c.bytes), c.codes) << c.what;
}

// An ESC followed by something belongs to what follows, and both go together if that is no known
// key: in ESC x y the x vanishes with the ESC and only y is typed. An unfinished sequence ends at
// a control byte or a new ESC, which still counts itself, so ESC [ 5 Tab gives 9.
TEST(TerminalKeys, OnlyALoneEscIsEsc) {
    const KeyCase cases[] = {
        {"lone Esc", "\e", {27}},
        {"Esc pressed twice", "\e\e", {27}},
        {"Alt+x", "\ex", kNone},
        {"Alt+x then y", "\exy", {'y'}},
        {"Alt+Enter", "\e\r", kNone},
        {"Alt+Backspace", "\e\x7f", kNone},
        {"Alt+e acute", "\e\xc3\xa9", kNone},
        {"Alt+[", "\e[", kNone},
        {"Alt+O", "\eO", kNone},
        {"unknown tilde key", "\e[99~", kNone},
        {"unknown final", "\e[1z", kNone},
        {"Ctrl+Up xterm", "\e[1;5A", kNone},
        {"Shift+Up xterm", "\e[1;2A", kNone},
        {"Alt+PgUp xterm", "\e[5;3~", kNone},
        {"Shift+F1 xterm", "\e[1;2P", kNone},
        {"Ctrl+F3 old xterm", "\eO5R", kNone},
        {"Shift+Up rxvt", "\e[a", kNone},
        {"Ctrl+Up rxvt", "\eOa", kNone},
        {"Shift+PgUp rxvt", "\e[5$", kNone},
        {"Ctrl+PgUp rxvt", "\e[5^", kNone},
        {"Ctrl+Shift+PgUp rxvt", "\e[5@", kNone},
        {"Alt+Up rxvt", "\e\e[A", kNone},
        {"Alt+F2 rxvt", "\e\eOQ", kNone},
        {"focus in", "\e[I", kNone},
        {"focus out", "\e[O", kNone},
        {"bracketed paste around text", "\e[200~ab\e[201~", {'a', 'b'}},
        {"private report", "\e[?1;2c", kNone},
        {"parameters without a key", "\e[P", kNone},
        {"three parameters", "\e[1;2;3A", kNone},
        {"unknown SS3 key", "\eOz", kNone},
        {"sequence cut off by a control byte", "\e[5\t", {9}},
        {"sequence cut off by the next key", "\e[5\e[6~", kPgDn},
        {"keys around an unknown one", "a\e[99~b", {'a', 'b'}},
    };
    for (const KeyCase &c : cases) EXPECT_EQ(decode(c.bytes), c.codes) << c.what;

    // Garbage longer than any key is dropped in pieces, and none of them is Esc or a key.
    for (int code : decode("\e[" + std::string(100, '1') + "~")) {
        // Ordinary characters from the tail of the garbage would pass. Only Esc and the prefix of
        // an extended key are ruled out, as the prefix would turn the code after it into a key
        // number.
        EXPECT_NE(code, kKeyEsc);
        EXPECT_NE(code, kKeyExtended);
    }
}

// Characters beyond ASCII are typed as their code page 437 code, so e acute (C3 A9 in UTF-8) gives
// 130. Glyphs that sit at control codes must give nothing: the left arrow has code 0x1B, and a
// bare table lookup would turn it into Esc. A NUL is dropped because 0 announces an extended key.
TEST(TerminalKeys, TypedCharacters) {
    // The literal for the invalid byte is split in two because a hex escape takes in every hex
    // digit that follows, and the letter a is one.
    const KeyCase cases[] = {
        {"Tab", "\t", {9}},
        {"Backspace as DEL", "\x7f", {8}},
        {"Backspace as ^H", "\b", {8}},
        {"Enter as CR", "\r", {13}},
        {"Enter as LF", "\n", {13}},
        {"Ctrl-A", "\x01", {1}},
        {"Ctrl-@ never starts an extended key", std::string(1, '\0'), kNone},
        {"digit", "7", {'7'}},
        {"plus", "+", {'+'}},
        {"tilde", "~", {'~'}},
        {"e acute", "\xc3\xa9", {130}},
        {"u umlaut", "\xc3\xbc", {129}},
        {"pound", "\xc2\xa3", {156}},
        {"light shade", "\xe2\x96\x91", {176}},
        {"double corner", "\xe2\x95\x94", {201}},
        {"left arrow glyph is not Esc", "\xe2\x86\x90", kNone},
        {"smiley glyph is not Ctrl-A", "\xe2\x98\xba", kNone},
        {"euro sign (not in the code page)", "\xe2\x82\xac", kNone},
        {"C1 control", "\xc2\x9b", kNone},
        {"invalid UTF-8 byte",
         "\xff"
         "a",
         {'a'}},
        {"overlong UTF-8", "\xc0\xaf", kNone},
        {"UTF-8 cut short", "\xc3", kNone},
    };
    for (const KeyCase &c : cases) EXPECT_EQ(decode(c.bytes), c.codes) << c.what;
    // Without UTF-8 the single byte E9 is the whole character. In UTF-8 it would open a three-byte
    // sequence and leave the decoder waiting.
    EXPECT_EQ(decode("\xe9", false), std::vector<int>{130}) << "Latin-1 terminal";
}

// A terminal left in mouse mode by an earlier program: its reports are dropped whole.
TEST(TerminalKeys, MouseReportsTypeNothing) {
    // An X10 report is ESC [ M and then exactly three raw bytes: button, column and row, the
    // coordinates offset by 32, so '!' (33) is 1. They have to be skipped by count, whatever they
    // look like: in the row with digits, the blank, '1' and ';' are the three, and x is a typed
    // key. SGR reports have no fixed length and end at M or m.
    const KeyCase cases[] = {
        {"X10 press at (1, 1)", "\e[M !!", kNone},
        {"X10 release, then a key", "\e[M#!!a", {'a'}},
        {"X10 far right and down", "\e[M \xff\xf0", kNone},
        {"X10 with digits and ';' for coordinates", "\e[M 1;x", {'x'}},
        {"two X10 reports", "\e[M !!\e[M#!!", kNone},
        {"SGR press", "\e[<0;10;5M", kNone},
        {"SGR release", "\e[<0;10;5m", kNone},
        {"SGR wheel, then a key", "\e[<64;200;50Mb", {'b'}},
        {"urxvt report", "\e[32;10;5M", kNone},
        {"X10 cut short by the end of input", "\e[M !", kNone},
    };
    for (const KeyCase &c : cases) EXPECT_EQ(decode(c.bytes), c.codes) << c.what;
}

// A key whose bytes arrive in two reads is one key: every proper prefix asks for more.
TEST(TerminalKeys, SequenceSplitAcrossReadsWaitsForTheRest) {
    const char *sequences[] = {"\e[5~",  "\eOQ",         "\e[[B",   "\e[24~",
                               "\e\e[A", "\xe2\x95\x94", "\e[M !!", "\e[<0;10;5M"};
    for (const char *sequence : sequences) {
        std::string s = sequence;
        // For ESC [ 5 ~ this tries 1, 2 and 3 bytes. In the sequence with two ESCs, the first two
        // alone must wait as well, since they may yet become Alt with a cursor key.
        for (size_t cut = 1; cut < s.size(); cut++) {
            uint8_t out[2];
            int count = -1;
            int used = pcKeysFromBytes(reinterpret_cast<const uint8_t *>(s.data()),
                                       static_cast<int>(cut), false, true, out, &count);
            EXPECT_EQ(used, 0) << "prefix of " << cut << " bytes of " << s.substr(1);
        }
    }
}

// Bytes as they reach the program, each piece at its time in ms, decoded as the terminal
// input does: a piece that comes later than the wait for the rest of an unfinished key
// starts afresh, the unfinished key taken as it was. A lone Esc waits 100 ms.
struct Arrival {
    // Counted from the start of the case, not from the piece before; decodeArriving takes the
    // differences.
    int millis;
    std::string bytes;
};

std::vector<int> decodeArriving(const std::vector<Arrival> &arrivals) {
    constexpr int kLoneEscMillis = 100;
    std::string pending;
    std::vector<int> codes;
    // Takes keys off the front of pending. With complete false it stops at the first unfinished
    // key and leaves its bytes there for the next piece to join; with true it goes on until
    // pending is empty.
    auto take = [&](bool complete) {
        while (!pending.empty()) {
            uint8_t out[2];
            int count = 0;
            int used =
                pcKeysFromBytes(reinterpret_cast<const uint8_t *>(pending.data()),
                                static_cast<int>(pending.size()), complete, true, out, &count);
            if (used == 0) return;
            codes.insert(codes.end(), out, out + count);
            pending.erase(0, static_cast<size_t>(used));
        }
    };
    int last = 0;
    for (const Arrival &a : arrivals) {
        // The wait depends on the unfinished bytes, so it is asked for before the new piece is
        // appended. With nothing pending the answer is not used.
        int wait = pcKeyRestMillis(reinterpret_cast<const uint8_t *>(pending.data()),
                                   static_cast<int>(pending.size()), kLoneEscMillis);
        // The gap runs from the latest piece, not from the start of the key: PgUp cut at 0, 60 and
        // 150 ms has gaps of 60 and 90. For ESC at 0 and "[A" at 150, the gap exceeds 100, so Esc
        // is taken first and '[' and 'A' are then typed as characters.
        if (!pending.empty() && a.millis - last > wait) take(true);
        pending += a.bytes;
        last = a.millis;
        take(false);
    }
    // No later piece can complete what is left, so it is taken as it stands.
    take(true);
    return codes;
}

TEST(TerminalKeys, TheRestOfAKeyIsAwaitedAsLongAsATerminalTakes) {
    // The times bracket the wait from both sides. After ESC O, a Q 20 ms later must still make F2,
    // while an R 150 ms later must be a letter of its own, with the ESC O dropped as Alt+O.
    struct TimedCase {
        const char *what;
        std::vector<Arrival> arrivals;
        std::vector<int> codes;
    } cases[] = {
        {"F2 cut after ESC O", {{0, "\eO"}, {20, "Q"}}, kF2},
        {"F2 cut after ESC, a slow line", {{0, "\e"}, {90, "OQ"}}, kF2},
        {"PgUp cut twice", {{0, "\e["}, {60, "5"}, {150, "~"}}, kPgUp},
        {"Alt+Shift+O, Shift+Q 200 ms later", {{0, "\eO"}, {200, "Q"}}, {'Q'}},
        {"Alt+[, then A 200 ms later", {{0, "\e["}, {200, "A"}}, {'A'}},
        {"Alt+Shift+O, Shift+R 150 ms later", {{0, "\eO"}, {150, "R"}}, {'R'}},
        {"lone Esc, then [A 150 ms later", {{0, "\e"}, {150, "[A"}}, {27, '[', 'A'}},
        {"mouse report cut", {{0, "\e[M "}, {40, "!!"}}, kNone},
        {"mouse report cut for good, then keys", {{0, "\e[M "}, {300, "xy"}}, {'x', 'y'}},
    };
    for (const TimedCase &c : cases) EXPECT_EQ(decodeArriving(c.arrivals), c.codes) << c.what;
}

// 300 PgUp in one burst are 300 keys.
TEST(TerminalKeys, LongBurst) {
    std::string burst;
    for (int i = 0; i < 300; i++) burst += "\e[5~";
    std::vector<int> codes = decode(burst);
    // Each PgUp gives two codes, hence 600. This has to be an ASSERT because the loop reads
    // codes[i + 1], which would run past the end of an odd count.
    ASSERT_EQ(codes.size(), 600u);
    for (size_t i = 0; i < codes.size(); i += 2) {
        EXPECT_EQ(codes[i], 0);
        EXPECT_EQ(codes[i + 1], 73);
    }
}

// Fixed points that tie the table to the real code page. The round trip below could not notice two
// swapped entries if the reverse lookup searches the same table.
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
    // Copied because a later setlocale call may overwrite the string that saved points to.
    std::string restore = saved ? saved : "C";
    // wcwidth and mbrtowc below follow LC_CTYPE and need a UTF-8 locale to handle the glyphs
    // beyond ASCII.
    ASSERT_NE(setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    for (int code = 0; code < 256; ++code) {
        char32_t glyph = kCp437ToUnicode[code];
        // Code 0 shares the blank with 0x20.
        EXPECT_EQ(cp437FromUnicode(glyph), code == 0 ? 0x20 : code) << "code " << code;
        EXPECT_GE(glyph, U' ') << "no glyph may be a control code: " << code;
        // DEL and the C1 controls would be acted on by a terminal instead of drawn. The range
        // stops short of 0xA0 because the no-break space is a valid glyph, at code 0xFF.
        EXPECT_FALSE(glyph >= 0x7F && glyph < 0xA0) << "code " << code;
        // wcwidth gives 2 for a wide character, 0 for a combining one and -1 for an unprintable
        // one; each of these would shift the rest of a screen row.
        EXPECT_EQ(wcwidth(static_cast<wchar_t>(glyph)), 1) << "code " << code;

        char utf8[4];
        int n = cp437ToUtf8(static_cast<uint8_t>(code), utf8);
        mbstate_t state{};
        wchar_t decoded = 0;
        // mbrtowc returns the bytes it used, or a huge size_t value for invalid or incomplete
        // input. Equality with n therefore shows that the n bytes are exactly one character, such
        // as E2 95 94 for U+2554.
        ASSERT_EQ(mbrtowc(&decoded, utf8, n, &state), static_cast<size_t>(n)) << "code " << code;
        EXPECT_EQ(static_cast<char32_t>(decoded), glyph) << "code " << code;
    }
    // The locale belongs to the whole process, so it is put back for the tests that run after this
    // one.
    setlocale(LC_CTYPE, restore.c_str());
}

// The argument is a Unicode character, not a code: 0x80 is a valid code in the table, but as a
// character it is a C1 control without a glyph.
TEST(Cp437, GlyphsOutsideTheCodePage) {
    EXPECT_EQ(cp437FromUnicode(U'\u20AC'), kNoCp437Glyph);
    EXPECT_EQ(cp437FromUnicode(U'\u4E00'), kNoCp437Glyph);
    EXPECT_EQ(cp437FromUnicode(0x80), kNoCp437Glyph);
    EXPECT_EQ(cp437FromUnicode(U'\u00A0'), 0xFF);
}

} // namespace
