// The pager's 128-byte memory image, its two masks and the built-in default; the field table
// is in image/field_table.h.
#pragma once
#include <cstdint>

#include "image/field_table.h"

constexpr int kImageSize = 128;
using PagerImage = uint8_t[kImageSize];

extern PagerImage pagerImage;     // the one image the tool works on
extern const PagerImage WireMask; // bits exchanged with the pager
extern const PagerImage UserMask; // bits that belong to the user
extern const PagerImage DefaultImage;

// Whether any bit of the field travels to and from the pager. The address types do not: they
// are in neither mask, so no read, write or save carries them.
bool fieldReachesPager(int field);

void resetImageToDefault(); // pagerImage = DefaultImage
// Program-start conditions of the room: the default image, no field placed yet, the editor
// on the first field.
void imageReset();

// Takes the user's bits from source into image: source keeps only its bits under the
// UserMask, and image takes them there and keeps its own bits everywhere else.
void mergeUnderUserMask(uint8_t *image, uint8_t *source);
