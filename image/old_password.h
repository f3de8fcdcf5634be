// The pager's old password as a person enters it: four characters, each a digit or a letter,
// packed two to a password byte. kq57's prompt and kq57-prog --password take the same.
#pragma once
#include <cstdint>

constexpr int kOldPasswordLength = 4;

// The value of one entered character: 0..9 for a digit, 10..35 for a letter A..Z (either
// case, so letters beyond F too); kNotPasswordCharacter for any other character.
constexpr int kNotPasswordCharacter = -1;
int oldPasswordValue(int code);

// The two password bytes that four entered values stand for: (16 x first + second) and
// (16 x third + fourth), each modulo 256.
void oldPasswordBytes(const int values[kOldPasswordLength], uint8_t bytes[2]);

// A whole entry as text (exactly four digits or letters) into its two bytes; false for any
// other text.
bool oldPasswordFromText(const char *text, uint8_t bytes[2]);
