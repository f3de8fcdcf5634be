// What the profile writer, reader and comparison share: a field's label, the value the form
// shows for it, the loose match of labels and option texts, and taking a value into an image.
#pragma once
#include <cstdint>

#include "image/display.h" // kMaxFieldText, the room a shown value takes
#include "image/image.h"
#include "profile/profile.h"

namespace profiletext {

// The image lines: "Image 016 = ..." holds 16 bytes from byte 16 on.
constexpr int kHexRowBytes = 16;
constexpr int kHexRows = kImageSize / kHexRowBytes;
constexpr const char kImageLabel[] = "Image";

bool isBlank(char c);
char lower(char c);
void trim(const char **s, int *n);
// Equal ignoring case, outer blanks and the number of blanks in a run: "LCD Row Mapping"
// names "LCD  Row   Mapping", "512 bps" the option "512  bps".
bool looselyEqual(const char *a, int an, const char *b, int bn);
int labelLength(int field);              // the label without its trailing blanks
int findField(const char *label, int n); // -1 when no field has that label

inline bool isTextField(int field) {
    return FieldTable[field].kind == KindText;
}

// What the form shows for the field with the passwords revealed, trailing blanks kept.
int shownValue(const uint8_t *image, int field, uint8_t *out);
// The same without the trailing blanks, NUL-terminated.
int shownTrimmed(const uint8_t *image, int field, char *out);

// Takes value (n bytes, the text after "Label =") into the field of image by the editor's
// rules. quotedTexts: a text must stand in double quotes (a profile line); without, quotes
// are optional and only keep outer blanks (a --set value). On kProfileBadText error holds why.
ProfileResult applyFieldValue(uint8_t *image, int field, const char *value, int n, char *error,
                              bool quotedTexts);

} // namespace profiletext
