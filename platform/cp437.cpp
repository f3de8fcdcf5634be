// Code page 437 glyphs. Code 0 shows as a blank, as on the PC's text screen; 0x01..0x1F and
// 0x7F are the display glyphs of the character generator, not control codes.
#include "platform/cp437.h"

// Translates between screen codes and Unicode, and between Unicode and UTF-8. The table is indexed
// by code and serves both directions: cp437ToUtf8 looks a code up and encodes its glyph,
// cp437FromUnicode searches for the character and returns the index. utf8Next does not touch the
// table, but the character it decodes can go to cp437FromUnicode, which leads from bytes to a
// code. No state is kept between calls. An entry's position is its code, so inserting or moving
// one shifts the mapping.
const char32_t kCp437ToUnicode[256] = {
    // 0x00
    U' ',
    U'\u263A',
    U'\u263B',
    U'\u2665',
    U'\u2666',
    U'\u2663',
    U'\u2660',
    U'\u2022',
    U'\u25D8',
    U'\u25CB',
    U'\u25D9',
    U'\u2642',
    U'\u2640',
    U'\u266A',
    U'\u266B',
    U'\u263C',
    // 0x10
    U'\u25BA',
    U'\u25C4',
    U'\u2195',
    U'\u203C',
    U'\u00B6',
    U'\u00A7',
    U'\u25AC',
    U'\u21A8',
    U'\u2191',
    U'\u2193',
    U'\u2192',
    U'\u2190',
    U'\u221F',
    U'\u2194',
    U'\u25B2',
    U'\u25BC',
    // 0x20
    U' ',
    U'!',
    U'"',
    U'#',
    U'$',
    U'%',
    U'&',
    U'\'',
    U'(',
    U')',
    U'*',
    U'+',
    U',',
    U'-',
    U'.',
    U'/',
    // 0x30
    U'0',
    U'1',
    U'2',
    U'3',
    U'4',
    U'5',
    U'6',
    U'7',
    U'8',
    U'9',
    U':',
    U';',
    U'<',
    U'=',
    U'>',
    U'?',
    // 0x40
    U'@',
    U'A',
    U'B',
    U'C',
    U'D',
    U'E',
    U'F',
    U'G',
    U'H',
    U'I',
    U'J',
    U'K',
    U'L',
    U'M',
    U'N',
    U'O',
    // 0x50
    U'P',
    U'Q',
    U'R',
    U'S',
    U'T',
    U'U',
    U'V',
    U'W',
    U'X',
    U'Y',
    U'Z',
    U'[',
    U'\\',
    U']',
    U'^',
    U'_',
    // 0x60
    U'`',
    U'a',
    U'b',
    U'c',
    U'd',
    U'e',
    U'f',
    U'g',
    U'h',
    U'i',
    U'j',
    U'k',
    U'l',
    U'm',
    U'n',
    U'o',
    // 0x70
    U'p',
    U'q',
    U'r',
    U's',
    U't',
    U'u',
    U'v',
    U'w',
    U'x',
    U'y',
    U'z',
    U'{',
    U'|',
    U'}',
    U'~',
    U'\u2302',
    // 0x80
    U'\u00C7',
    U'\u00FC',
    U'\u00E9',
    U'\u00E2',
    U'\u00E4',
    U'\u00E0',
    U'\u00E5',
    U'\u00E7',
    U'\u00EA',
    U'\u00EB',
    U'\u00E8',
    U'\u00EF',
    U'\u00EE',
    U'\u00EC',
    U'\u00C4',
    U'\u00C5',
    // 0x90
    U'\u00C9',
    U'\u00E6',
    U'\u00C6',
    U'\u00F4',
    U'\u00F6',
    U'\u00F2',
    U'\u00FB',
    U'\u00F9',
    U'\u00FF',
    U'\u00D6',
    U'\u00DC',
    U'\u00A2',
    U'\u00A3',
    U'\u00A5',
    U'\u20A7',
    U'\u0192',
    // 0xA0
    U'\u00E1',
    U'\u00ED',
    U'\u00F3',
    U'\u00FA',
    U'\u00F1',
    U'\u00D1',
    U'\u00AA',
    U'\u00BA',
    U'\u00BF',
    U'\u2310',
    U'\u00AC',
    U'\u00BD',
    U'\u00BC',
    U'\u00A1',
    U'\u00AB',
    U'\u00BB',
    // 0xB0
    U'\u2591',
    U'\u2592',
    U'\u2593',
    U'\u2502',
    U'\u2524',
    U'\u2561',
    U'\u2562',
    U'\u2556',
    U'\u2555',
    U'\u2563',
    U'\u2551',
    U'\u2557',
    U'\u255D',
    U'\u255C',
    U'\u255B',
    U'\u2510',
    // 0xC0
    U'\u2514',
    U'\u2534',
    U'\u252C',
    U'\u251C',
    U'\u2500',
    U'\u253C',
    U'\u255E',
    U'\u255F',
    U'\u255A',
    U'\u2554',
    U'\u2569',
    U'\u2566',
    U'\u2560',
    U'\u2550',
    U'\u256C',
    U'\u2567',
    // 0xD0
    U'\u2568',
    U'\u2564',
    U'\u2565',
    U'\u2559',
    U'\u2558',
    U'\u2552',
    U'\u2553',
    U'\u256B',
    U'\u256A',
    U'\u2518',
    U'\u250C',
    U'\u2588',
    U'\u2584',
    U'\u258C',
    U'\u2590',
    U'\u2580',
    // 0xE0
    U'\u03B1',
    U'\u00DF',
    U'\u0393',
    U'\u03C0',
    U'\u03A3',
    U'\u03C3',
    U'\u00B5',
    U'\u03C4',
    U'\u03A6',
    U'\u0398',
    U'\u03A9',
    U'\u03B4',
    U'\u221E',
    U'\u03C6',
    U'\u03B5',
    U'\u2229',
    // 0xF0
    U'\u2261',
    U'\u00B1',
    U'\u2265',
    U'\u2264',
    U'\u2320',
    U'\u2321',
    U'\u00F7',
    U'\u2248',
    U'\u00B0',
    U'\u2219',
    U'\u00B7',
    U'\u221A',
    U'\u207F',
    U'\u00B2',
    U'\u25A0',
    U'\u00A0',
};

int cp437FromUnicode(char32_t c) {
    // These codes equal their ASCII characters and need no search. 0x7F is left out because that
    // code shows U+2302; the character U+007F matches no entry and gives kNoCp437Glyph, as the
    // control characters below 0x20 do.
    if (c >= 0x20 && c < 0x7F) return static_cast<int>(c);
    // Code 0 shares the blank glyph with 0x20; the loop never returns it.
    for (int code = 1; code < 256; ++code) {
        if (kCp437ToUnicode[code] == c) return code;
    }
    return kNoCp437Glyph;
}

int cp437ToUtf8(uint8_t code, char *out) {
    char32_t c = kCp437ToUnicode[code];
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    // Two bytes carry 5 + 6 bits: code 0x82 is U+00E9, which becomes C3 A9.
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    // Three bytes carry 4 + 6 + 6 bits: code 0xC9 is U+2554, which becomes E2 95 94.
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

int utf8Next(const char *s, int n, char32_t *c) {
    // Unsigned, since a plain char may be negative from 0x80 up and would then pass the one-byte
    // test below.
    uint8_t b = static_cast<uint8_t>(s[0]);
    int extra;
    if (b < 0x80) {
        *c = b;
        return 1;
    } else if ((b & 0xE0) == 0xC0) {
        *c = b & 0x1F;
        extra = 1;
    } else if ((b & 0xF0) == 0xE0) {
        *c = b & 0x0F;
        extra = 2;
    } else if ((b & 0xF8) == 0xF0) {
        *c = b & 0x07;
        extra = 3;
    } else {
        // Lead bytes 0x80..0xBF, which can only continue a character, and 0xF8..0xFF end here.
        return kNotUtf8;
    }
    // n counts the lead byte too, so E2 95 with n = 2 lacks its third byte (extra is 2) and is
    // refused before s is read past its end. From here on a refusal leaves a partial value in *c;
    // use *c only when the result is positive.
    if (extra >= n) return kNotUtf8;
    // Each continuation byte appends its low six bits: for E2 95 94, *c goes from 0x2 to 0x95 to
    // 0x2554.
    for (int e = 1; e <= extra; e++) {
        uint8_t cont = static_cast<uint8_t>(s[e]);
        if ((cont & 0xC0) != 0x80) return kNotUtf8;
        *c = (*c << 6) | (cont & 0x3F);
    }
    static const char32_t kLeast[4] = {0, 0x80, 0x800, 0x10000}; // the shortest form only
    // C0 80 would decode to 0, which fits in one byte; being below kLeast[1] it is refused, so a
    // character has just one accepted spelling.
    if (*c < kLeast[extra]) return kNotUtf8;
    return extra + 1;
}
