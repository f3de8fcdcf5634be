// Code page 437: every one of the 256 codes as its Unicode glyph (0x01 smiley, 0x1B left
// arrow, 0xC9 box corner ...), and back; and the UTF-8 those glyphs travel in.
#pragma once
#include <cstdint>

extern const char32_t kCp437ToUnicode[256];
constexpr int kNoCp437Glyph = -1;
int cp437FromUnicode(char32_t c);         // the code, or kNoCp437Glyph when code page 437 has none
int cp437ToUtf8(uint8_t code, char *out); // writes 1..4 bytes, no NUL; returns the count

// The first character of the UTF-8 text s (n bytes, n > 0) into c. Returns the bytes it takes
// (1..4), or kNotUtf8 when s does not start with UTF-8: a stray or missing continuation byte,
// a sequence cut short, or a longer form than the character needs.
constexpr int kNotUtf8 = -1;
int utf8Next(const char *s, int n, char32_t *c);
