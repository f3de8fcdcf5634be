// Texts from outside as messages show them: printable ASCII as it is, every other byte as
// \xHH, a backslash doubled, cut short only between two whole pieces.
#include "platform/escaped_text.h"

#include <gtest/gtest.h>

TEST(EscapedText, ControlBytesAndBytesPastAsciiShowAsHex) {
    const struct {
        const char *text;
        const char *shown;
    } kCases[] = {
        {"xterm-256color", "xterm-256color"},
        {"no\x1B[2Jsuch", "no\\x1B[2Jsuch"},
        {"a\tb\rc\nd\x7F", "a\\x09b\\x0Dc\\x0Ad\\x7F"},
        {"\xC3\xA4\x9B", "\\xC3\\xA4\\x9B"},
        {"back\\slash", "back\\\\slash"},
        {"", ""},
    };
    for (const auto &c : kCases) {
        char out[64];
        escapedText(c.text, out, sizeof out);
        EXPECT_STREQ(out, c.shown) << c.shown;
    }
}

TEST(EscapedText, CutShortBetweenWholePieces) {
    char out[8];
    escapedText("abcd\x1B"
                "efgh",
                out, sizeof out); // "abcd" and \x1B would need 9 bytes
    EXPECT_STREQ(out, "abcd");
    char tiny[1];
    escapedText("abc", tiny, sizeof tiny);
    EXPECT_STREQ(tiny, "");
}
