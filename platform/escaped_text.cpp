// Texts from outside, made safe to show.
#include "platform/escaped_text.h"

#include <cstdio>

// Copies text in one pass, keeping printable ASCII, doubling backslashes so they cannot be
// mistaken for an escape, and writing every other byte as \xHH.
void escapedText(const char *text, char *out, int size) {
    constexpr int kEscapeLength = 4; // \xHH
    constexpr unsigned char kFirstPrintable = ' ';
    constexpr unsigned char kLastPrintable = '~';
    if (size <= 0) return;
    int n = 0;
    for (const char *p = text; *p; p++) {
        unsigned char c = static_cast<unsigned char>(*p);
        bool plain = c >= kFirstPrintable && c <= kLastPrintable && c != '\\';
        int need = plain ? 1 : c == '\\' ? 2 : kEscapeLength;
        // Stops before a piece that would not fit whole with the final NUL: \x1B needs size 5.
        if (n + need >= size) break;
        if (plain)
            out[n++] = static_cast<char>(c);
        else if (c == '\\')
            n += snprintf(out + n, static_cast<size_t>(size - n), "\\\\");
        else
            n += snprintf(out + n, static_cast<size_t>(size - n), "\\x%02X", c);
    }
    out[n] = '\0';
}
