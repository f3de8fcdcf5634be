// A field's label and shown value as profiles use them.
#include "profile/profile_fields.h"

#include <cstdio>
#include <cstring>

namespace profiletext {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

void trim(const char **s, int *n) {
    while (*n > 0 && isBlank(**s)) {
        (*s)++;
        (*n)--;
    }
    while (*n > 0 && isBlank((*s)[*n - 1])) (*n)--;
}

// Runs of blanks match each other whatever their lengths, but a run must be there on both sides:
// "512bps" fails against "512 bps" when 'b' meets the blank.
bool looselyEqual(const char *a, int an, const char *b, int bn) {
    trim(&a, &an);
    trim(&b, &bn);
    int i = 0;
    int j = 0;
    while (i < an && j < bn) {
        if (isBlank(a[i]) && isBlank(b[j])) {
            while (i < an && isBlank(a[i])) i++;
            while (j < bn && isBlank(b[j])) j++;
            continue;
        }
        if (lower(a[i]) != lower(b[j])) return false;
        i++;
        j++;
    }
    // Both sides must be used up, so a label that is only the start of another does not match it.
    return i == an && j == bn;
}

int labelLength(int field) {
    const char *name = FieldTable[field].name;
    // The length is bounded by the array, so a name that fills it without a NUL is measured right.
    int n = static_cast<int>(strnlen(name, sizeof FieldTable[field].name));
    while (n > 0 && name[n - 1] == ' ') n--;
    return n;
}

int findField(const char *label, int n) {
    for (int i = 0; i < kFieldCount; i++)
        if (looselyEqual(label, n, FieldTable[i].name, labelLength(i))) return i;
    return -1;
}

int shownValue(const uint8_t *image, int field, uint8_t *out) {
    return formatFieldValue(image, field, true, out);
}

int shownTrimmed(const uint8_t *image, int field, char *out) {
    uint8_t shown[kMaxFieldText];
    int n = shownValue(image, field, shown);
    while (n > 0 && shown[n - 1] == ' ') n--;
    memcpy(out, shown, static_cast<size_t>(n));
    // A value that fills the whole field still gets its NUL here, so out needs kMaxFieldText + 1
    // bytes.
    out[n] = '\0';
    return n;
}

} // namespace profiletext

int notCarriedLabels(const bool *given, char *out, int size) {
    int length = 0;
    out[0] = '\0';
    for (int i = 0; i < kFieldCount; i++) {
        if (!given[i] || fieldReachesPager(i)) continue;
        int room = size - length;
        int n = snprintf(out + length, static_cast<size_t>(room), "%s%.*s", length ? ", " : "",
                         profiletext::labelLength(i), FieldTable[i].name);
        // snprintf returns the length it wanted, so n >= room means the label was cut; the NUL
        // goes back to the old end and later, shorter labels are still tried.
        if (n > 0 && n < room)
            length += n;
        else
            out[length] = '\0';
    }
    return length;
}
