// Writing a profile: the fields as the form shows them, then the image in hex. A value the
// form could not have taken stays in the image lines only, commented out among the fields.
#include "profile/profile.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "image/image.h"
#include "platform/cp437.h"
#include "profile/profile_fields.h"

using namespace profiletext;

namespace {

// Appends to a bounded text; false once it no longer fits.
struct Text {
    char *out;
    int capacity;
    int length;
    bool overflow;
};

void append(Text *t, const char *format, ...) __attribute__((format(printf, 2, 3)));
void append(Text *t, const char *format, ...) {
    if (t->overflow) return;
    va_list args;
    va_start(args, format);
    int room = t->capacity - t->length;
    int n = vsnprintf(t->out + t->length, static_cast<size_t>(room > 0 ? room : 0), format, args);
    va_end(args);
    if (n < 0 || n >= room) {
        t->overflow = true;
        return;
    }
    t->length += n;
}

} // namespace

int formatProfile(const uint8_t *image, char *out, int capacity) {
    Text t = {out, capacity, 0, false};
    if (capacity > 0) out[0] = '\0';
    append(&t, "%s\n", kProfileHeader);
    append(&t, "# A KQ57 pager profile. A field line overrides the image lines below it, so a\n"
               "# field may be edited and the image left alone. Lines starting with # are "
               "comments.\n");
    bool unsent = false;
    for (int i = 0; i < kFieldCount; i++) {
        if (!fieldReachesPager(i)) {
            // Said once, where the first of them would stand.
            if (!unsent) append(&t, "# Not here: ");
            append(&t, "%s%.*s", unsent ? ", " : "", labelLength(i), FieldTable[i].name);
            unsent = true;
            bool last = true;
            for (int k = i + 1; k < kFieldCount; k++) last &= fieldReachesPager(k);
            if (last) append(&t, ": %s\n", kNotSentReason);
            continue;
        }
        char value[4 * kMaxFieldText + 3];
        int n = 0;
        uint8_t shown[kMaxFieldText];
        int m = shownValue(image, i, shown);
        if (isTextField(i)) {
            value[n++] = '"';
            for (int k = 0; k < m; k++) n += cp437ToUtf8(shown[k], value + n);
            value[n++] = '"';
        } else {
            while (m > 0 && shown[m - 1] == ' ') m--;
            memcpy(value, shown, static_cast<size_t>(m));
            n = m;
        }
        value[n] = '\0';
        // A value the editor could not have given (a control code in a text, a hex digit in
        // an address) stays in the image lines only.
        uint8_t check[kImageSize];
        memcpy(check, image, kImageSize);
        char error[kProfileErrorSize];
        bool exact = applyFieldValue(check, i, value, n, error, true) == kProfileOk &&
                     memcmp(check, image, kImageSize) == 0;
        append(&t, "%s%.*s = %s%s\n", exact ? "" : "# ", labelLength(i), FieldTable[i].name, value,
               exact ? "" : "   (not a value the form takes; the image lines hold it)");
    }
    append(&t, "# The whole image, 16 bytes a line, numbered by its first byte.\n");
    for (int r = 0; r < kHexRows; r++) {
        append(&t, "%s %03d =", kImageLabel, r * kHexRowBytes);
        for (int k = 0; k < kHexRowBytes; k++) append(&t, " %02X", image[r * kHexRowBytes + k]);
        append(&t, "\n");
    }
    return t.overflow ? kProfileTooLong : t.length;
}
