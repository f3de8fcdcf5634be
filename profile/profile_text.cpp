// Profile text: writing an image as fields and hex, and reading it back by the editor's rules.
// A value is taken the way a user would get it into the form: options by stepping through
// them, digits and characters by typing them; nothing here knows a field's bits itself.
#include "profile/profile.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "image/display.h"
#include "image/edit.h"
#include "image/image.h"
#include "platform/cp437.h"

namespace {

// Rows must divide the image evenly: formatProfile and parseProfile cover kHexRows times this many
// bytes and nothing beyond.
constexpr int kHexRowBytes = 16;
constexpr int kHexRows = kImageSize / kHexRowBytes;
constexpr int kMaxOptionSteps = 16; // the longest option cycle: the contrast's 16 levels
constexpr const char kImageLabel[] = "Image";

// Blanks are space and tab. A carriage return is not among them, so parseProfile takes it off the
// line end itself.
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Changes the ASCII letters alone and does not depend on the locale.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Narrows the view by moving the pointer and the count; the text itself is not written. A text of
// blanks ends with a count of 0.
void trim(const char **s, int *n) {
    while (*n > 0 && isBlank(**s)) {
        (*s)++;
        (*n)--;
    }
    while (*n > 0 && isBlank((*s)[*n - 1])) (*n)--;
}

// Equal ignoring case, outer blanks and the number of blanks in a run: "LCD Row Mapping"
// names "LCD  Row   Mapping", "512 bps" the option "512  bps".
bool looselyEqual(const char *a, int an, const char *b, int bn) {
    trim(&a, &an);
    trim(&b, &bn);
    int i = 0;
    int j = 0;
    while (i < an && j < bn) {
        // Runs are skipped when both sides have a blank here. For "512 bps" against "512  bps"
        // both stop at index 3, then go on at 4 and 5 with the b. "512bps" does not match, as a
        // letter meets a blank.
        if (isBlank(a[i]) && isBlank(b[j])) {
            while (i < an && isBlank(a[i])) i++;
            while (j < bn && isBlank(b[j])) j++;
            continue;
        }
        if (lower(a[i]) != lower(b[j])) return false;
        i++;
        j++;
    }
    // Both sides must be used up, so a label that is merely the beginning of another does not
    // match it.
    return i == an && j == bn;
}

// Names sit in a fixed array and may be padded with blanks. strnlen stays inside the array even
// when a name fills it without a terminator.
int labelLength(int field) {
    const char *name = FieldTable[field].name;
    int n = static_cast<int>(strnlen(name, sizeof FieldTable[field].name));
    while (n > 0 && name[n - 1] == ' ') n--;
    return n;
}

// Returns the index into FieldTable, which the other functions here take as field; it is not the
// descriptor's id. The first match wins, and -1 means none.
int findField(const char *label, int n) {
    for (int i = 0; i < kFieldCount; i++)
        if (looselyEqual(label, n, FieldTable[i].name, labelLength(i))) return i;
    return -1;
}

bool isTextField(int field) {
    int id = FieldTable[field].id;
    return id == FieldTitleLine || id == FieldWelcomeLine || id == FieldAirPassword;
}

// Relies on the ids from FieldAddress1 to FieldAddress4 being in one unbroken run; an id put
// between them would count as an address.
bool isAddressField(int field) {
    int id = FieldTable[field].id;
    return id >= FieldAddress1 && id <= FieldAddress4;
}

// Together with isTextField this divides the fields in three: applyFieldValue treats whatever
// neither of them claims as an option.
bool isDigitField(int field) {
    return FieldTable[field].id == FieldPassword || isAddressField(field);
}

// What the form shows for the field with the passwords revealed, trailing blanks kept.
int shownValue(const uint8_t *image, int field, uint8_t *out) {
    return formatFieldValue(image, field, true, out);
}

// Gives the shown value as a C string, so out needs kMaxFieldText + 1 bytes. A field of blanks
// gives an empty string and 0.
int shownTrimmed(const uint8_t *image, int field, char *out) {
    uint8_t shown[kMaxFieldText];
    int n = shownValue(image, field, shown);
    while (n > 0 && shown[n - 1] == ' ') n--;
    memcpy(out, shown, static_cast<size_t>(n));
    out[n] = '\0';
    return n;
}

// Appends to a bounded text; false once it no longer fits.
struct Text {
    char *out;
    // Counts the terminating NUL as well, so the longest text that fits is one character shorter.
    int capacity;
    int length;
    // Once set, it turns later appends into nothing, so formatProfile can write everything and
    // look at it once at the end.
    bool overflow;
};

void append(Text *t, const char *format, ...) __attribute__((format(printf, 2, 3)));
void append(Text *t, const char *format, ...) {
    if (t->overflow) return;
    va_list args;
    va_start(args, format);
    // With 5 bytes of room "abcd" fits and "abcde" does not, because vsnprintf returns 5 and the
    // NUL needs a place too. Hence the test for n >= room below.
    int room = t->capacity - t->length;
    int n = vsnprintf(t->out + t->length, static_cast<size_t>(room > 0 ? room : 0), format, args);
    va_end(args);
    if (n < 0 || n >= room) {
        t->overflow = true;
        return;
    }
    t->length += n;
}

// Returns false so that a refusal is a single return statement. The message is cut at
// kProfileErrorSize, so error must have that much room.
bool fail(char *error, const char *format, ...) __attribute__((format(printf, 2, 3)));
bool fail(char *error, const char *format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(error, kProfileErrorSize, format, args);
    va_end(args);
    return false;
}

// UTF-8 into code page 437 codes.
bool decodeText(const char *s, int n, uint8_t *codes, int capacity, int *count, char *error,
                const char *label) {
    // k counts characters and i counts bytes; messages give k + 1 as the position, which stays
    // right after characters of several bytes.
    int k = 0;
    for (int i = 0; i < n;) {
        uint8_t b = static_cast<uint8_t>(s[i]);
        char32_t c;
        int extra;
        // The high bits of the first byte tell how many bytes follow, and its low bits begin the
        // character. A continuation byte standing first matches none of the patterns and is
        // refused.
        if (b < 0x80) {
            c = b;
            extra = 0;
        } else if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F;
            extra = 1;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F;
            extra = 2;
        } else if ((b & 0xF8) == 0xF0) {
            c = b & 0x07;
            extra = 3;
        } else {
            return fail(error, "%s: the value is not valid UTF-8", label);
        }
        // The last byte needed is at i + extra and must lie inside the value. A lone C3 at the end
        // fails here, before the loop could read beyond n.
        if (i + extra >= n) return fail(error, "%s: the value is not valid UTF-8", label);
        for (int e = 1; e <= extra; e++) {
            uint8_t cont = static_cast<uint8_t>(s[i + e]);
            if ((cont & 0xC0) != 0x80)
                return fail(error, "%s: the value is not valid UTF-8", label);
            // Each further byte adds six bits: C3 A9 starts as 3, and 3 << 6 | 29 hex gives
            // U+00E9.
            c = (c << 6) | (cont & 0x3F);
        }
        i += extra + 1;
        static const char32_t kLeast[4] = {0, 0x80, 0x800, 0x10000}; // shortest form only
        // Refuses a character spelt with more bytes than it needs: C0 80 decodes to 0, which is
        // below the 80 hex that two bytes must reach.
        if (c < kLeast[extra]) return fail(error, "%s: the value is not valid UTF-8", label);
        int code = cp437FromUnicode(c);
        if (code < 0)
            return fail(error,
                        "%s: U+%04X is not a character of the pager (code page 437) at position %d",
                        label, static_cast<unsigned>(c), k + 1);
        // Comes before the store, so the array is not overrun and a text longer than its field is
        // refused rather than cut.
        if (k == capacity) return fail(error, "%s: more than %d characters", label, capacity);
        codes[k++] = static_cast<uint8_t>(code);
    }
    *count = k;
    return true;
}

// quotes: the text must stand in double quotes (a profile line); without, quotes are
// optional and needed only to keep outer blanks (a --set value).
bool applyText(uint8_t *image, int field, const char *value, int n, char *error, const char *label,
               bool quotes) {
    // At least two characters are asked for, as a single quote character would otherwise serve as
    // both ends.
    bool quoted = n >= 2 && value[0] == '"' && value[n - 1] == '"';
    if (quotes && !quoted)
        return fail(error, "%s: the value must be in double quotes, e.g. %s = \"TEXT\"", label,
                    label);
    if (quoted) {
        value++;
        n -= 2;
    }
    int width = FieldTable[field].displayWidth;
    uint8_t codes[kMaxFieldText + 1];
    int count = 0;
    if (!decodeText(value, n, codes, width, &count, error, label)) return false;
    for (int i = count; i < width; i++) codes[i] = ' '; // as a form field that was blanked
    // The whole text, padding included, is checked before anything is stored, so a refusal here
    // leaves image unchanged.
    for (int i = 0; i < width; i++) {
        if (!fieldAcceptsCode(field, codes[i]))
            return fail(error,
                        "%s: character %d (code %d) cannot be typed into the form; allowed are "
                        "the characters of code page 437 from code 32 up",
                        label, i + 1, codes[i]);
    }
    for (int i = 0; i < width; i++) storeTypedCode(image, field, i, codes[i]);
    return true;
}

// Sets a password or an address from digits, or an address to Disable. After typing, the field is
// read back through the form's own display to prove that the digits took effect.
bool applyDigits(uint8_t *image, int field, const char *value, int n, char *error,
                 const char *label) {
    const FieldDescriptor &f = FieldTable[field];
    bool address = isAddressField(field);
    char shown[kMaxFieldText + 1];
    if (address && looselyEqual(value, n, "Disable", 7)) {
        shownTrimmed(image, field, shown);
        // Stepping turns the flag over, so it is done only when Disable is not shown yet. Giving
        // Disable twice has the same effect as giving it once.
        if (strcmp(shown, "Disable") != 0) stepOptionIn(image, field, StepUp); // the disable flag
        return true;
    }
    // All places must be filled: a field of width 4 takes "0012" but not "12".
    bool digits = n == f.displayWidth;
    for (int i = 0; digits && i < n; i++) digits = fieldAcceptsCode(field, value[i]);
    if (!digits)
        return fail(error, "%s: \"%.*s\" is not %d digits 0-9%s", label, n, value, f.displayWidth,
                    address ? ", or Disable" : "");
    // A disabled address has its top bit set and shows a word instead of digits, so it is enabled
    // first. Without this the comparison below would refuse good digits.
    if (address && (image[f.imageOffset] & 0x80)) stepOptionIn(image, field, StepUp);
    for (int i = 0; i < n; i++) storeTypedCode(image, field, i, value[i]);
    // On a mismatch the image already holds the new digits. Callers that must keep the old content
    // pass a copy.
    int m = shownTrimmed(image, field, shown);
    if (m != n || memcmp(shown, value, static_cast<size_t>(n)) != 0)
        return fail(error,
                    "%s: the image holds %02X in the address's first byte, which the form shows "
                    "as \"%s\" whatever the digits; set that byte to 00 in the image lines",
                    label, image[f.imageOffset], shown);
    return true;
}

struct OptionState {
    uint8_t bytes[4]; // the field's bytes in this state, for the order of the list
    char shown[kMaxFieldText + 1];
};

// Orders by the first byte, then the next. All four are compared, which works for shorter fields
// because the unused ones are zero in each state.
bool before(const OptionState &a, const OptionState &b) {
    return memcmp(a.bytes, b.bytes, sizeof a.bytes) < 0;
}

// Steps the option round as PgUp does until the form shows the value. On failure the
// options reached are listed in the order of their bytes (Normal before Inverted, 0..15).
bool applyOption(uint8_t *image, int field, const char *value, int n, char *error,
                 const char *label) {
    const FieldDescriptor &f = FieldTable[field];
    // A copy is stepped, so a value that is not found leaves image as it was.
    uint8_t trial[kImageSize];
    memcpy(trial, image, kImageSize);
    OptionState states[kMaxOptionSteps];
    int count = 0;
    // Runs one pass more than there are steps: pass 0 looks at the value held, and a cycle of 16
    // comes back to it on pass 16. That last pass puts the starting value on the list too.
    for (int step = 0; step <= kMaxOptionSteps; step++) {
        if (step > 0) stepOptionIn(trial, field, StepUp);
        OptionState s = {};
        int m = shownTrimmed(trial, field, s.shown);
        if (looselyEqual(value, n, s.shown, m)) {
            memcpy(image, trial, kImageSize);
            return true;
        }
        if (step == 0) continue; // the value held may be one no step leads to
        bool known = false;
        // Compares the shown text, so a cycle shorter than 16 does not list its options again each
        // time round.
        for (int i = 0; i < count; i++) known |= strcmp(states[i].shown, s.shown) == 0;
        if (known || count == kMaxOptionSteps) continue;
        memcpy(s.bytes, trial + f.imageOffset, f.byteLength < 4 ? f.byteLength : 4);
        int at = count++;
        // Keeps the list sorted as it grows: 03 arriving after 00 and 05 pushes 05 to index 2 and
        // lands at index 1.
        while (at > 0 && before(s, states[at - 1])) {
            states[at] = states[at - 1];
            at--;
        }
        states[at] = s;
    }
    // Takes half of the message size, so that the label and the refused value still have room
    // beside the list.
    char allowed[kProfileErrorSize / 2] = "";
    int length = 0;
    for (int i = 0; i < count; i++) {
        int room = static_cast<int>(sizeof allowed) - length;
        int w = snprintf(allowed + length, static_cast<size_t>(room), "%s%s", i ? ", " : "",
                         states[i].shown);
        // length moves on only when the option fitted whole; otherwise the next one starts at the
        // same place.
        if (w > 0 && w < room) length += w;
    }
    return fail(error, "%s: \"%.*s\" is not one of its options: %s", label, n, value, allowed);
}

// Chooses the routine by the kind of field. A failure can leave image partly changed, so each
// caller here passes a copy: formatProfile to test a value, the other two to protect the caller's
// image.
bool applyFieldValue(uint8_t *image, int field, const char *value, int n, char *error,
                     bool quotedTexts) {
    // A terminated copy of the name without its padding, for the %s in the messages.
    char label[32];
    snprintf(label, sizeof label, "%.*s", labelLength(field), FieldTable[field].name);
    // Must come before the quotes are tested, or a blank after the closing quote would hide it.
    // Blanks inside the quotes are kept.
    trim(&value, &n);
    if (isTextField(field)) return applyText(image, field, value, n, error, label, quotedTexts);
    if (n >= 2 && value[0] == '"' && value[n - 1] == '"') { // quotes are allowed, not needed
        value++;
        n -= 2;
    }
    if (isDigitField(field)) return applyDigits(image, field, value, n, error, label);
    return applyOption(image, field, value, n, error, label);
}

// The sum can exceed size, because snprintf reports the uncut length. The condition on length then
// stops the loop, and out stays terminated.
void listFields(char *out, int size) {
    int length = 0;
    for (int i = 0; i < kFieldCount && length < size; i++)
        length += snprintf(out + length, static_cast<size_t>(size - length), "%s%.*s",
                           i ? ", " : "", labelLength(i), FieldTable[i].name);
}

bool unknownField(char *error, const char *label, int n) {
    char fields[kProfileErrorSize / 2];
    listFields(fields, sizeof fields);
    return fail(error, "unknown field \"%.*s\"; the fields are %s, and Image 000 .. Image 112", n,
                label, fields);
}

// "Image 016" names hex row 1; -1 for anything else.
int hexRowOf(const char *label, int n) {
    int k = static_cast<int>(sizeof kImageLabel) - 1;
    // Asks for a blank straight after the word, so a label like "Images 016" is left for the field
    // search.
    if (n <= k || !looselyEqual(label, k, kImageLabel, k) || !isBlank(label[k])) return -1;
    int offset = 0;
    int i = k;
    while (i < n && isBlank(label[i])) i++;
    if (i == n) return -1;
    for (; i < n; i++) {
        // The size test comes before the multiplication, so the number cannot grow until it
        // overflows, however many digits follow.
        if (label[i] < '0' || label[i] > '9' || offset > kImageSize) return -1;
        offset = offset * 10 + (label[i] - '0');
    }
    // 32 names row 2, while 40 is refused because it lies inside a row. parseProfile then looks
    // the label up as a field and reports it as unknown.
    if (offset % kHexRowBytes != 0 || offset >= kImageSize) return -1;
    return offset / kHexRowBytes;
}

// Takes both cases of the letters. -1 marks anything else and cannot be confused with a digit, as
// those give 0 to 15.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = lower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reads groups of two hex digits separated by any number of blanks. The row can be partly written
// when it fails, so parseProfile marks it as given only after success.
bool parseHexRow(const char *value, int n, uint8_t *row, char *error, int rowIndex) {
    int count = 0;
    int i = 0;
    while (true) {
        while (i < n && isBlank(value[i])) i++;
        if (i == n) break;
        int start = i;
        while (i < n && !isBlank(value[i])) i++;
        // Groups of one, three or more characters become -1 without their digits being read, and
        // share the message for wrong digits.
        int hi = i - start == 2 ? hexValue(value[start]) : -1;
        int lo = i - start == 2 ? hexValue(value[start + 1]) : -1;
        if (hi < 0 || lo < 0)
            return fail(error,
                        "Image %03d: \"%.*s\" is not a byte; bytes are two hex digits 00..FF",
                        rowIndex * kHexRowBytes, i - start, value + start);
        // Stops a seventeenth byte before it would land in the next row of the caller's buffer.
        if (count == kHexRowBytes)
            return fail(error, "Image %03d: too many bytes; each image line holds exactly 16",
                        rowIndex * kHexRowBytes);
        row[count++] = static_cast<uint8_t>(hi << 4 | lo);
    }
    if (count != kHexRowBytes)
        return fail(error, "Image %03d: too few bytes; each image line holds exactly 16",
                    rowIndex * kHexRowBytes);
    return true;
}

// Remembers a field line for the second pass. value points into the profile text without a
// terminator of its own, so the text must outlive the list.
struct FieldLine {
    int field;
    int line;
    const char *value;
    int length;
};

} // namespace

// Writes the fields for people and then the whole image in hex, so no bit is lost. Returns the
// length without the NUL, or -1 when capacity is too small; out then holds a cut text that must
// not be used.
int formatProfile(const uint8_t *image, char *out, int capacity) {
    Text t = {out, capacity, 0, false};
    if (capacity > 0) out[0] = '\0';
    append(&t, "%s\n", kProfileHeader);
    append(&t, "# A KQ57 pager profile. A field line overrides the image lines below it, so a\n"
               "# field may be edited and the image left alone. Lines starting with # are "
               "comments.\n");
    for (int i = 0; i < kFieldCount; i++) {
        // Room for four UTF-8 bytes per character, two quotes and the NUL: a field of 10
        // characters needs at most 43.
        char value[4 * kMaxFieldText + 3];
        int n = 0;
        uint8_t shown[kMaxFieldText];
        int m = shownValue(image, i, shown);
        if (isTextField(i)) {
            // Texts keep their trailing blanks, and the quotes show where they end. Reading
            // demands these quotes.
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
        // The value just formatted is read back into a copy. It is exact when reading accepts it
        // and not one byte of the image changes.
        memcpy(check, image, kImageSize);
        char error[kProfileErrorSize];
        bool exact = applyFieldValue(check, i, value, n, error, true) &&
                     memcmp(check, image, kImageSize) == 0;
        // An inexact value is written behind a #, so that reading skips it and takes the field
        // from the image lines. As a live line it would be refused or would alter the image.
        append(&t, "%s%.*s = %s%s\n", exact ? "" : "# ", labelLength(i), FieldTable[i].name, value,
               exact ? "" : "   (not a value the form takes; the image lines hold it)");
    }
    append(&t, "# The whole image, 16 bytes a line, numbered by its first byte.\n");
    for (int r = 0; r < kHexRows; r++) {
        // The label is the row's offset in decimal, as hexRowOf expects it: row 7 is written as
        // Image 112.
        append(&t, "%s %03d =", kImageLabel, r * kHexRowBytes);
        for (int k = 0; k < kHexRowBytes; k++) append(&t, " %02X", image[r * kHexRowBytes + k]);
        append(&t, "\n");
    }
    return t.overflow ? -1 : t.length;
}

// Reads all lines first and applies the fields afterwards, so field lines override image lines
// whatever their order. image is written at the very end and stays as it was on failure.
bool parseProfile(const char *text, int length, uint8_t *image, ProfileError *error) {
    error->line = 0;
    error->text[0] = '\0';
    uint8_t hex[kImageSize];
    // 0 stands for a row not seen, which works because lines are numbered from 1. The same holds
    // for fieldLineOf.
    int hexLine[kHexRows] = {};
    FieldLine fields[kFieldCount];
    int fieldCount = 0;
    int fieldLineOf[kFieldCount] = {};

    static const char kByteOrderMark[] = "\xEF\xBB\xBF"; // what some editors put first
    // Done before the mark is skipped, so that the offset reported is the one in the text as
    // given.
    const char *nul = static_cast<const char *>(memchr(text, '\0', static_cast<size_t>(length)));
    if (nul != nullptr)
        return fail(error->text,
                    "a binary file, not a profile (a NUL byte at offset %d); a profile is a text "
                    "file whose first line is \"%s\"",
                    static_cast<int>(nul - text), kProfileHeader);
    // The mark must go before the first line is compared, since trim does not remove it and the
    // header would not match.
    int bom = static_cast<int>(sizeof kByteOrderMark) - 1;
    if (length >= bom && memcmp(text, kByteOrderMark, static_cast<size_t>(bom)) == 0) {
        text += bom;
        length -= bom;
    }

    int lineNumber = 0;
    for (int pos = 0; pos < length;) {
        int start = pos;
        while (pos < length && text[pos] != '\n') pos++;
        int n = pos - start;
        // A last line without a newline is taken like the others; pos is already at length then.
        if (pos < length) pos++; // the newline
        lineNumber++;
        // Set before any check of the line, so each failure below carries the right number.
        error->line = lineNumber;
        const char *line = text + start;
        // Happens before the limit is tested, so a CRLF line end does not use up one of the
        // allowed characters.
        if (n > 0 && line[n - 1] == '\r') n--;
        if (n > kProfileMaxLine)
            return fail(error->text, "line longer than %d characters", kProfileMaxLine);
        // The header must be the very first line; a comment or an empty line ahead of it is
        // refused. Its case and inner blanks must match exactly.
        if (lineNumber == 1) {
            const char *h = line;
            int hn = n;
            trim(&h, &hn);
            if (hn != static_cast<int>(sizeof kProfileHeader) - 1 ||
                memcmp(h, kProfileHeader, static_cast<size_t>(hn)) != 0)
                return fail(error->text, "the first line must be \"%s\"", kProfileHeader);
            continue;
        }
        const char *s = line;
        int sn = n;
        trim(&s, &sn);
        if (sn == 0 || s[0] == '#') continue;
        // Splits at the first equals sign, so those inside a text stay part of the value.
        const char *eq = static_cast<const char *>(memchr(s, '=', static_cast<size_t>(sn)));
        if (eq == nullptr) return fail(error->text, "not a \"Label = value\" line or a # comment");
        const char *label = s;
        int labelN = static_cast<int>(eq - s);
        trim(&label, &labelN);
        const char *value = eq + 1;
        int valueN = static_cast<int>(s + sn - value);

        int row = hexRowOf(label, labelN);
        if (row >= 0) {
            if (hexLine[row] != 0)
                return fail(error->text, "Image %03d given twice (first on line %d)",
                            row * kHexRowBytes, hexLine[row]);
            if (!parseHexRow(value, valueN, hex + row * kHexRowBytes, error->text, row))
                return false;
            hexLine[row] = lineNumber;
            continue;
        }
        int field = findField(label, labelN);
        if (field < 0) return unknownField(error->text, label, labelN);
        if (fieldLineOf[field] != 0)
            return fail(error->text, "%.*s given twice (first on line %d)", labelLength(field),
                        FieldTable[field].name, fieldLineOf[field]);
        fieldLineOf[field] = lineNumber;
        // Duplicates were refused above, so the list holds at most kFieldCount entries.
        fields[fieldCount++] = {field, lineNumber, value, valueN};
    }
    if (lineNumber == 0)
        return fail(error->text, "empty; the first line must be \"%s\"", kProfileHeader);

    uint8_t work[kImageSize];
    int given = 0;
    for (int r = 0; r < kHexRows; r++) given += hexLine[r] != 0;
    if (given == 0) {
        memcpy(work, DefaultImage, kImageSize);
    } else if (given < kHexRows) {
        // The search ends inside the array because at least one row is known to be missing.
        int missing = 0;
        while (hexLine[missing] != 0) missing++;
        // A missing row belongs to no line, so the number left from the last line read is cleared.
        error->line = 0;
        return fail(error->text, "Image %03d is missing; give all eight image lines or none",
                    missing * kHexRowBytes);
    } else {
        memcpy(work, hex, kImageSize);
    }
    for (int i = 0; i < fieldCount; i++) {
        error->line = fields[i].line;
        if (!applyFieldValue(work, fields[i].field, fields[i].value, fields[i].length, error->text,
                             true))
            return false;
    }
    error->line = 0;
    memcpy(image, work, kImageSize);
    return true;
}

// Changes one field of an existing image. Texts may come without quotes here, but then their outer
// blanks are trimmed away. The work is done on a copy, so image keeps its content on failure.
bool applyProfileSetting(const char *setting, uint8_t *image, ProfileError *error) {
    error->line = 0;
    error->text[0] = '\0';
    int n = static_cast<int>(strlen(setting));
    const char *eq = static_cast<const char *>(memchr(setting, '=', static_cast<size_t>(n)));
    if (eq == nullptr) return fail(error->text, "\"%s\" is not Label=value", setting);
    const char *label = setting;
    int labelN = static_cast<int>(eq - setting);
    trim(&label, &labelN);
    int field = findField(label, labelN);
    if (field < 0) return unknownField(error->text, label, labelN);
    uint8_t work[kImageSize];
    memcpy(work, image, kImageSize);
    // For "A=12" n is 4 and the value starts at index 2, which leaves a length of 2. Nothing after
    // the equals sign gives 0.
    if (!applyFieldValue(work, field, eq + 1, static_cast<int>(setting + n - (eq + 1)), error->text,
                         false))
        return false;
    memcpy(image, work, kImageSize);
    return true;
}

// Without names the two values are joined by an arrow, reading as a change from a to b.
int profileDifferences(const uint8_t *a, const uint8_t *b, const uint8_t *mask,
                       void (*report)(const char *line, void *context), void *context) {
    return profileDifferencesBetween(a, nullptr, b, nullptr, mask, report, context);
}

// Reports one line per differing field, then one per differing byte that those lines did not
// cover, and returns the number of lines. Images that are equal under the mask give 0. Names are
// used only when both are given.
int profileDifferencesBetween(const uint8_t *a, const char *aName, const uint8_t *b,
                              const char *bName, const uint8_t *mask,
                              void (*report)(const char *line, void *context), void *context) {
    uint8_t ma[kImageSize];
    uint8_t mb[kImageSize];
    for (int i = 0; i < kImageSize; i++) {
        // Bits cleared in the mask become 0 on both sides before anything is formatted, so they
        // cannot cause a difference. Values are shown from the masked bytes too, and no mask means
        // that all bits count.
        uint8_t m = mask ? mask[i] : 0xFF;
        ma[i] = a[i] & m;
        mb[i] = b[i] & m;
    }
    // Counts the fields that use each byte. A count above 1 means a shared byte, where a differing
    // bit cannot be put down to one field.
    int owners[kImageSize] = {};
    for (int i = 0; i < kFieldCount; i++)
        for (int k = 0; k < FieldTable[i].byteLength; k++) owners[FieldTable[i].imageOffset + k]++;
    const uint8_t *masked[2] = {ma, mb};
    const char *names[2] = {aName, bName};
    bool named = aName != nullptr && bName != nullptr;
    int reported = 0;
    bool listed[kImageSize] = {};
    for (int i = 0; i < kFieldCount; i++) {
        const FieldDescriptor &f = FieldTable[i];
        uint8_t shown[2][kMaxFieldText];
        int length[2];
        for (int side = 0; side < 2; side++)
            length[side] = shownValue(masked[side], i, shown[side]);
        // The lengths are compared first, so memcmp runs only when both values have the same
        // number of characters.
        bool shownDiffers =
            length[0] != length[1] || memcmp(shown[0], shown[1], static_cast<size_t>(length[0]));
        // A byte that only this field holds and that differs without the value showing it
        // (the digits of a disabled address): the field is named, with its bytes.
        bool hiddenDiffers = false;
        for (int k = 0; k < f.byteLength; k++) {
            int at = f.imageOffset + k;
            // A shared byte is left out here, or one changed bit would name each field that lives
            // in that byte.
            hiddenDiffers |= owners[at] == 1 && ma[at] != mb[at];
        }
        if (!shownDiffers && !hiddenDiffers) continue;
        // Marks the field's bytes so that the loop over single bytes at the end does not report
        // them a second time.
        for (int k = 0; k < f.byteLength; k++) listed[f.imageOffset + k] = true;
        char line[kProfileErrorSize];
        int n = snprintf(line, sizeof line, "%.*s: ", labelLength(i), f.name);
        // Texts in quotes, as in a profile; other values without their trailing blanks.
        bool quoted = isTextField(i);
        for (int side = 0; side < 2; side++) {
            const uint8_t *text = shown[side];
            int m = length[side];
            while (!quoted && m > 0 && text[m - 1] == ' ') m--;
            // Gives "Label: x -> y" without names, and "Label: left x, right y" when the sides are
            // called left and right.
            const char *between = side == 0 ? "" : named ? ", " : " -> ";
            n += snprintf(line + n, sizeof line - static_cast<size_t>(n), "%s%s%s", between,
                          named ? names[side] : "", named ? " " : "");
            if (quoted) line[n++] = '"';
            // The 6 bytes held back cover one more character of up to four bytes, the closing
            // quote and the NUL.
            for (int k = 0; k < m && n < static_cast<int>(sizeof line) - 6; k++)
                n += cp437ToUtf8(text[k], line + n);
            if (quoted) line[n++] = '"';
            line[n] = '\0';
            // When the shown values differ they say enough. Otherwise both sides would look alike,
            // so the bytes follow in brackets, for example (12 34) for a field of two bytes.
            if (shownDiffers) continue;
            for (int k = 0; k < f.byteLength; k++)
                n += snprintf(line + n, sizeof line - static_cast<size_t>(n), "%s%02X%s",
                              k == 0 ? " (" : " ", masked[side][f.imageOffset + k],
                              k == f.byteLength - 1 ? ")" : "");
        }
        report(line, context);
        reported++;
    }
    // Bytes no field shows, and bits of shared bytes that the form does not show.
    for (int i = 0; i < kImageSize; i++) {
        // Skips bytes that agree under the mask and those that a field line above has covered.
        if (ma[i] == mb[i] || listed[i]) continue;
        char line[96];
        if (named)
            snprintf(line, sizeof line, "image byte %d: %s %02X, %s %02X", i, aName, ma[i], bName,
                     mb[i]);
        else
            snprintf(line, sizeof line, "image byte %d: %02X -> %02X", i, ma[i], mb[i]);
        report(line, context);
        reported++;
    }
    return reported;
}
