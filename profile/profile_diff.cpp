// Comparing two images as profiles: the fields whose values differ, then the other bytes.
#include "profile/profile.h"

#include <cstdio>
#include <cstring>

#include "image/image.h"
#include "platform/cp437.h"
#include "profile/profile_fields.h"

using namespace profiletext;

// With both names null, the shared routine writes the "old -> new" form.
int profileDifferences(const uint8_t *a, const uint8_t *b, const uint8_t *mask,
                       void (*report)(const char *line, void *context), void *context) {
    return profileDifferencesBetween(a, nullptr, b, nullptr, mask, report, context);
}

// Works on masked copies in two passes: first the fields, by shown value and by bytes only they
// hold, then the bytes no reported field covers. The result counts lines from both passes, so 0
// means the images agree under the mask.
int profileDifferencesBetween(const uint8_t *a, const char *aName, const uint8_t *b,
                              const char *bName, const uint8_t *mask,
                              void (*report)(const char *line, void *context), void *context) {
    uint8_t ma[kImageSize];
    uint8_t mb[kImageSize];
    for (int i = 0; i < kImageSize; i++) {
        uint8_t m = mask ? mask[i] : 0xFF;
        ma[i] = a[i] & m;
        mb[i] = b[i] & m;
    }
    // Counts how many fields hold each byte. A count of 2 or more marks a byte that packs several
    // fields, where a difference cannot be pinned on one of them by the byte alone.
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
        // The lengths are compared first, so memcmp runs only when both texts have the same length
        // and stays within what shownValue filled in.
        bool shownDiffers =
            length[0] != length[1] || memcmp(shown[0], shown[1], static_cast<size_t>(length[0]));
        // A byte that only this field holds and that differs without the value showing it
        // (the digits of a disabled address): the field is named, with its bytes.
        bool hiddenDiffers = false;
        for (int k = 0; k < f.byteLength; k++) {
            int at = f.imageOffset + k;
            hiddenDiffers |= owners[at] == 1 && ma[at] != mb[at];
        }
        if (!shownDiffers && !hiddenDiffers) continue;
        // Marks all bytes of a reported field, shared ones too, so that the byte pass below does
        // not report them a second time.
        for (int k = 0; k < f.byteLength; k++) listed[f.imageOffset + k] = true;
        char line[kProfileErrorSize];
        int n = snprintf(line, sizeof line, "%.*s: ", labelLength(i), f.name);
        // Texts in quotes, as in a profile; other values without their trailing blanks.
        bool quoted = isTextField(i);
        for (int side = 0; side < 2; side++) {
            const uint8_t *text = shown[side];
            int m = length[side];
            while (!quoted && m > 0 && text[m - 1] == ' ') m--;
            const char *between = side == 0 ? "" : named ? ", " : " -> ";
            n += snprintf(line + n, sizeof line - static_cast<size_t>(n), "%s%s%s", between,
                          named ? names[side] : "", named ? " " : "");
            if (quoted) line[n++] = '"';
            // Stopping six bytes short leaves room for one more character of up to three UTF-8
            // bytes, the closing quote and the NUL.
            for (int k = 0; k < m && n < static_cast<int>(sizeof line) - 6; k++)
                n += cp437ToUtf8(text[k], line + n);
            if (quoted) line[n++] = '"';
            line[n] = '\0';
            if (shownDiffers) continue;
            // Both sides would read the same here, so the masked bytes follow each value: 81 23 45
            // 69 becomes " (81 23 45 69)". The first byte brings the opening bracket and the last
            // one the closing bracket.
            for (int k = 0; k < f.byteLength; k++)
                n += snprintf(line + n, sizeof line - static_cast<size_t>(n), "%s%02X%s",
                              k == 0 ? " (" : " ", masked[side][f.imageOffset + k],
                              k == f.byteLength - 1 ? ")" : "");
        }
        // The line lives in this loop's own buffer, so a callback that keeps the text must copy
        // it.
        report(line, context);
        reported++;
    }
    // Bytes no field shows, and bits of shared bytes that the form does not show.
    for (int i = 0; i < kImageSize; i++) {
        // A shared byte reaches this point when it differs but no field holding it was reported.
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
