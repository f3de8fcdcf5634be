// Reading a profile by the editor's rules. A value is taken the way a user would get it into
// the form: options by stepping through them, digits and characters by typing them.
#include "profile/profile.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "image/edit.h"
#include "image/image.h"
#include "platform/cp437.h"
#include "profile/profile_fields.h"

using namespace profiletext;

namespace {

// No option has more states than its first byte has values, whatever the rows say.
constexpr int kMaxOptionSteps = 256;

ProfileResult fail(char *error, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Returns kProfileBadText so that a caller can report and leave in one statement. error must have
// kProfileErrorSize bytes; a longer message is cut and still NUL-terminated.
ProfileResult fail(char *error, const char *format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(error, kProfileErrorSize, format, args);
    va_end(args);
    return kProfileBadText;
}

// UTF-8 into code page 437 codes.
ProfileResult decodeText(const char *s, int n, uint8_t *codes, int capacity, int *count,
                         char *error, const char *label) {
    int k = 0;
    for (int i = 0; i < n;) {
        char32_t c;
        int used = utf8Next(s + i, n - i, &c);
        if (used == kNotUtf8) return fail(error, "%s: the value is not valid UTF-8", label);
        i += used;
        int code = cp437FromUnicode(c);
        if (code == kNoCp437Glyph)
            return fail(error,
                        "%s: U+%04X is not a character of the pager (code page 437) at position %d",
                        label, static_cast<unsigned>(c), k + 1);
        // Tested before the store, so codes never takes more than capacity entries. The count is
        // of characters, not bytes: "é" is two bytes of UTF-8 and one code.
        if (k == capacity) return fail(error, "%s: more than %d characters", label, capacity);
        codes[k++] = static_cast<uint8_t>(code);
    }
    *count = k;
    return kProfileOk;
}

// quotes: the text must stand in double quotes (a profile line); without, quotes are
// optional and needed only to keep outer blanks (a --set value).
ProfileResult applyText(uint8_t *image, int field, const char *value, int n, char *error,
                        const char *label, bool quotes) {
    bool quoted = n >= 2 && value[0] == '"' && value[n - 1] == '"';
    if (quotes && !quoted)
        return fail(error, "%s: the value must be in double quotes, e.g. %s = \"TEXT\"", label,
                    label);
    // Just the outer pair goes; quotes inside stay part of the text, so "A"B" becomes A"B.
    if (quoted) {
        value++;
        n -= 2;
    }
    int width = FieldTable[field].displayWidth;
    uint8_t codes[kMaxFieldText + 1];
    int count = 0;
    ProfileResult r = decodeText(value, n, codes, width, &count, error, label);
    if (r != kProfileOk) return r;
    for (int i = count; i < width; i++) codes[i] = ' '; // as a form field that was blanked
    // The codes are all checked before the first is stored, so a refused character leaves the
    // image as it was.
    for (int i = 0; i < width; i++) {
        if (!fieldAcceptsCode(field, codes[i]))
            return fail(error,
                        "%s: character %d (code %d) cannot be typed into the form; allowed are "
                        "the characters of code page 437 from code 32 up",
                        label, i + 1, codes[i]);
    }
    for (int i = 0; i < width; i++) storeTypedCode(image, field, i, codes[i]);
    return kProfileOk;
}

ProfileResult applyDigits(uint8_t *image, int field, const char *value, int n, char *error,
                          const char *label) {
    const FieldDescriptor &f = FieldTable[field];
    bool address = FieldTable[field].kind == KindAddress;
    char shown[kMaxFieldText + 1];
    if (address && looselyEqual(value, n, "Disable", 7)) {
        shownTrimmed(image, field, shown);
        // A step flips the flag, so an address already disabled must not be stepped: it would be
        // enabled again.
        if (strcmp(shown, "Disable") != 0) stepOptionIn(image, field, StepUp); // the disable flag
        return kProfileOk;
    }
    // An address may leave out its leading zeros (12 is 0000012), as a receive address is
    // usually given; a password is four digits, as the pager asks for it.
    bool digits = n == f.displayWidth || (address && n > 0 && n < f.displayWidth);
    for (int i = 0; digits && i < n; i++) digits = fieldAcceptsCode(field, value[i]);
    if (!digits) {
        if (address)
            return fail(error, "%s: \"%.*s\" is not 1 to %d digits 0-9, or Disable", label, n,
                        value, f.displayWidth);
        return fail(error, "%s: \"%.*s\" is not %d digits 0-9", label, n, value, f.displayWidth);
    }
    char padded[kMaxFieldText + 1];
    // With a width of 7, "12" gives 5 zeros and becomes "0000012". For a password the length test
    // above leaves 0.
    int zeros = f.displayWidth - n;
    memset(padded, '0', static_cast<size_t>(zeros));
    memcpy(padded + zeros, value, static_cast<size_t>(n));
    value = padded;
    n = f.displayWidth;
    // Bit 0x80 of the first byte is the disable flag; it is cleared by a step before the digits go
    // in, since a disabled address shows Disable in place of digits.
    if (address && (image[f.imageOffset] & 0x80)) stepOptionIn(image, field, StepUp);
    for (int i = 0; i < n; i++) storeTypedCode(image, field, i, value[i]);
    // Reads the field back as the form shows it: some first bytes hide the digits, and the profile
    // would otherwise be accepted with an address the form does not show.
    int m = shownTrimmed(image, field, shown);
    if (m != n || memcmp(shown, value, static_cast<size_t>(n)) != 0)
        return fail(error,
                    "%s: the image holds %02X in the address's first byte, which the form shows "
                    "as \"%s\" whatever the digits; set that byte to 00 in the image lines",
                    label, image[f.imageOffset], shown);
    return kProfileOk;
}

// One state of an option as applyOption meets it. bytes starts as zeros, so a field shorter than 4
// bytes compares equal in the rest.
struct OptionState {
    uint8_t bytes[4]; // the field's bytes in this state, for the order of the list
    char shown[kMaxFieldText + 1];
};

bool before(const OptionState &a, const OptionState &b) {
    return memcmp(a.bytes, b.bytes, sizeof a.bytes) < 0;
}

// The option's first word, when it has more than one: "1200" of "1200 bps".
bool isFirstWordOf(const char *value, int n, const char *shown) {
    // Without a blank strcspn gives the whole length, shown[word] is the NUL and the result false;
    // such an option is matched by its full text alone.
    int word = static_cast<int>(strcspn(shown, " "));
    return shown[word] != '\0' && looselyEqual(value, n, shown, word);
}

// Steps the option round as PgUp does until the form shows the value. An option may also be
// named by its first word alone ("1200" for "1200 bps") when no other option starts with that
// word. On failure the options reached are listed in the order of their bytes (Normal before
// Inverted, 0..15).
ProfileResult applyOption(uint8_t *image, int field, const char *value, int n, char *error,
                          const char *label) {
    const FieldDescriptor &f = FieldTable[field];
    // The steps are tried on a copy, so the image changes only once a value has matched.
    uint8_t trial[kImageSize];
    memcpy(trial, image, kImageSize);
    uint8_t byFirstWord[kImageSize];
    int firstWordMatches = 0;
    OptionState states[kMaxOptionSteps];
    int count = 0;
    // Step 0 tests the value held now, then up to 256 steps follow. The loop does not stop when
    // the options come round again; states already seen are skipped below.
    for (int step = 0; step <= kMaxOptionSteps; step++) {
        if (step > 0) stepOptionIn(trial, field, StepUp);
        OptionState s = {};
        int m = shownTrimmed(trial, field, s.shown);
        if (looselyEqual(value, n, s.shown, m)) {
            memcpy(image, trial, kImageSize);
            return kProfileOk;
        }
        if (step == 0) continue; // the value held may be one no step leads to
        // Options are told apart by their text: states that show the same, or come round again,
        // count once, or a first word would seem to fit several options.
        bool known = false;
        for (int i = 0; i < count; i++) known |= strcmp(states[i].shown, s.shown) == 0;
        if (known || count == kMaxOptionSteps) continue;
        // The image of the first match is kept, but counting goes on: if "512 bps" is the one
        // option starting with 512, "512" counts 1 and is taken; with two such options it counts 2
        // and is refused.
        if (isFirstWordOf(value, n, s.shown) && firstWordMatches++ == 0)
            memcpy(byFirstWord, trial, kImageSize);
        memcpy(s.bytes, trial + f.imageOffset, f.byteLength < 4 ? f.byteLength : 4);
        // Insertion into the sorted list: larger entries move up by one until the place is free.
        // With 00 and 02 listed, 01 moves 02 to index 2 and goes in at 1.
        int at = count++;
        while (at > 0 && before(s, states[at - 1])) {
            states[at] = states[at - 1];
            at--;
        }
        states[at] = s;
    }
    if (firstWordMatches == 1) {
        memcpy(image, byFirstWord, kImageSize);
        return kProfileOk;
    }
    char allowed[kProfileErrorSize / 2] = "";
    int length = 0;
    for (int i = 0; i < count; i++) {
        int room = static_cast<int>(sizeof allowed) - length;
        int w = snprintf(allowed + length, static_cast<size_t>(room), "%s%s", i ? ", " : "",
                         states[i].shown);
        if (w > 0 && w < room) length += w;
    }
    return fail(error, "%s: \"%.*s\" is not one of its options: %s", label, n, value, allowed);
}

void listFields(char *out, int size) {
    // snprintf returns the length it wanted, so length can pass size when the text is cut; the
    // loop condition then ends the list before size - length goes negative.
    int length = 0;
    for (int i = 0; i < kFieldCount && length < size; i++)
        length += snprintf(out + length, static_cast<size_t>(size - length), "%s%.*s",
                           i ? ", " : "", labelLength(i), FieldTable[i].name);
}

ProfileResult unknownField(char *error, const char *label, int n) {
    char fields[kProfileErrorSize / 2];
    listFields(fields, sizeof fields);
    return fail(error, "unknown field \"%.*s\"; the fields are %s, and Image 000 .. Image 112", n,
                label, fields);
}

// "Image 016" names hex row 1; -1 for anything else.
int hexRowOf(const char *label, int n) {
    int k = static_cast<int>(sizeof kImageLabel) - 1;
    // n <= k is tested first because label[k] is read last. The blank is required: "Image016" is
    // not an image line.
    if (n <= k || !looselyEqual(label, k, kImageLabel, k) || !isBlank(label[k])) return -1;
    int offset = 0;
    int i = k;
    while (i < n && isBlank(label[i])) i++;
    if (i == n) return -1;
    for (; i < n; i++) {
        // offset is tested before it grows, so a long run of digits is refused long before an int
        // could overflow.
        if (label[i] < '0' || label[i] > '9' || offset > kImageSize) return -1;
        offset = offset * 10 + (label[i] - '0');
    }
    // Only the start of a row counts: 16 gives row 1, 20 is no multiple of 16, and 128 lies past
    // the last row.
    if (offset % kHexRowBytes != 0 || offset >= kImageSize) return -1;
    return offset / kHexRowBytes;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = lower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

ProfileResult parseHexRow(const char *value, int n, uint8_t *row, char *error, int rowIndex) {
    int count = 0;
    int i = 0;
    while (true) {
        while (i < n && isBlank(value[i])) i++;
        if (i == n) break;
        int start = i;
        while (i < n && !isBlank(value[i])) i++;
        // A word that is not two characters long, such as "7" or "07E", gets -1 for both digits
        // and is refused like a bad digit. "7E" gives 7 << 4 | 14 = 126.
        int hi = i - start == 2 ? hexValue(value[start]) : -1;
        int lo = i - start == 2 ? hexValue(value[start + 1]) : -1;
        if (hi < 0 || lo < 0)
            return fail(error,
                        "Image %03d: \"%.*s\" is not a byte; bytes are two hex digits 00..FF",
                        rowIndex * kHexRowBytes, i - start, value + start);
        // Tested before the store, so a 17th byte is refused instead of running into the next row
        // of the caller's array.
        if (count == kHexRowBytes)
            return fail(error, "Image %03d: too many bytes; each image line holds exactly 16",
                        rowIndex * kHexRowBytes);
        row[count++] = static_cast<uint8_t>(hi << 4 | lo);
    }
    if (count != kHexRowBytes)
        return fail(error, "Image %03d: too few bytes; each image line holds exactly 16",
                    rowIndex * kHexRowBytes);
    return kProfileOk;
}

// A field line kept until the image is complete. value points into the profile's text, so it holds
// only while parseProfile runs on it.
struct FieldLine {
    int field;
    int line;
    const char *value;
    int length;
};

} // namespace

// Writes straight into image and can fail after it has changed some of it (applyDigits reads back
// after storing), so the callers below pass a working copy.
ProfileResult profiletext::applyFieldValue(uint8_t *image, int field, const char *value, int n,
                                           char *error, bool quotedTexts) {
    char label[32];
    snprintf(label, sizeof label, "%.*s", labelLength(field), FieldTable[field].name);
    trim(&value, &n);
    // Comes before the quotes are stripped, as applyText has to see whether they are there.
    if (isTextField(field)) return applyText(image, field, value, n, error, label, quotedTexts);
    if (n >= 2 && value[0] == '"' && value[n - 1] == '"') { // quotes are allowed, not needed
        value++;
        n -= 2;
    }
    if (FieldTable[field].kind == KindPin || FieldTable[field].kind == KindAddress)
        return applyDigits(image, field, value, n, error, label);
    return applyOption(image, field, value, n, error, label);
}

int profileTextStart(const char *text, int length) {
    int bom = static_cast<int>(sizeof kByteOrderMark) - 1;
    return length >= bom && memcmp(text, kByteOrderMark, static_cast<size_t>(bom)) == 0 ? bom : 0;
}

// Goes in two passes: the lines are read and checked for form, then the hex or the default image
// is laid down and the fields applied over it. So fields win wherever they stand in the text, even
// above the image lines. The result is built in work and copied out last, which keeps the caller's
// image whole on any fault.
ProfileResult parseProfile(const char *text, int length, uint8_t *image, ProfileError *error,
                           bool *fieldsGiven) {
    error->line = 0;
    error->text[0] = '\0';
    uint8_t hex[kImageSize];
    // 0 stands for a row not given, which works because lines count from 1; the numbers also serve
    // the "given twice" messages.
    int hexLine[kHexRows] = {};
    FieldLine fields[kFieldCount];
    int fieldCount = 0;
    int fieldLineOf[kFieldCount] = {};

    const char *nul = static_cast<const char *>(memchr(text, '\0', static_cast<size_t>(length)));
    if (nul != nullptr)
        return fail(error->text,
                    "a binary file, not a profile (a NUL byte at offset %d); a profile is a text "
                    "file whose first line is \"%s\"",
                    static_cast<int>(nul - text), kProfileHeader);
    int start = profileTextStart(text, length);
    text += start;
    length -= start;

    int lineNumber = 0;
    for (int pos = 0; pos < length;) {
        int start = pos;
        while (pos < length && text[pos] != '\n') pos++;
        int n = pos - start;
        if (pos < length) pos++; // the newline
        lineNumber++;
        error->line = lineNumber;
        const char *line = text + start;
        // Drops the CR of a CRLF line end before the length is tested, so it does not count.
        if (n > 0 && line[n - 1] == '\r') n--;
        if (n > kProfileMaxLine)
            return fail(error->text, "line longer than %d characters", kProfileMaxLine);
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
        // The first = divides the line, so a value may hold more of them.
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
            ProfileResult r =
                parseHexRow(value, valueN, hex + row * kHexRowBytes, error->text, row);
            if (r != kProfileOk) return r;
            hexLine[row] = lineNumber;
            continue;
        }
        int field = findField(label, labelN);
        if (field < 0) return unknownField(error->text, label, labelN);
        if (fieldLineOf[field] != 0)
            return fail(error->text, "%.*s given twice (first on line %d)", labelLength(field),
                        FieldTable[field].name, fieldLineOf[field]);
        fieldLineOf[field] = lineNumber;
        // Cannot run past the array: a second line for a field is refused above, so there are at
        // most kFieldCount entries.
        fields[fieldCount++] = {field, lineNumber, value, valueN};
    }
    // Also reached by a text that is just a byte-order mark, of which nothing is left.
    if (lineNumber == 0)
        return fail(error->text, "empty; the first line must be \"%s\"", kProfileHeader);

    uint8_t work[kImageSize];
    int given = 0;
    for (int r = 0; r < kHexRows; r++) given += hexLine[r] != 0;
    if (given == 0) {
        memcpy(work, DefaultImage, kImageSize);
    } else if (given < kHexRows) {
        int missing = 0;
        while (hexLine[missing] != 0) missing++;
        error->line = 0;
        return fail(error->text, "Image %03d is missing; give all eight image lines or none",
                    missing * kHexRowBytes);
    } else {
        memcpy(work, hex, kImageSize);
    }
    for (int i = 0; i < fieldCount; i++) {
        // By now error->line is the last line read; the fault belongs to the line that gave the
        // field.
        error->line = fields[i].line;
        ProfileResult r = applyFieldValue(work, fields[i].field, fields[i].value, fields[i].length,
                                          error->text, true);
        if (r != kProfileOk) return r;
    }
    error->line = 0;
    memcpy(image, work, kImageSize);
    if (fieldsGiven != nullptr)
        for (int i = 0; i < kFieldCount; i++) fieldsGiven[i] = fieldLineOf[i] != 0;
    return kProfileOk;
}

// -1 stands both for a setting without = and for an unknown label; applyProfileSetting tells the
// two apart in its message.
int profileSettingField(const char *setting) {
    const char *eq = strchr(setting, '=');
    if (eq == nullptr) return -1;
    const char *label = setting;
    int labelN = static_cast<int>(eq - setting);
    trim(&label, &labelN);
    return findField(label, labelN);
}

ProfileResult applyProfileSetting(const char *setting, uint8_t *image, ProfileError *error) {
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
    // A copy, so that a value refused halfway leaves the caller's image as it was.
    uint8_t work[kImageSize];
    memcpy(work, image, kImageSize);
    ProfileResult r = applyFieldValue(work, field, eq + 1, static_cast<int>(setting + n - (eq + 1)),
                                      error->text, false);
    if (r != kProfileOk) return r;
    memcpy(image, work, kImageSize);
    return kProfileOk;
}
