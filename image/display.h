// Field values as text.
#pragma once
#include <cstdint>

constexpr int kMaxFieldText = 16;

// The bytes field i shows for the given image (no terminating NUL; a text field's bytes go
// out unchanged and may hold any value). Returns the number of bytes.
int formatFieldValue(const uint8_t *image, int field, bool reveal, uint8_t *out);

void showField(int field);
void showAllFields();
void unhighlightField();
