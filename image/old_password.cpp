// The old-password entry's characters and the password bytes they make.
#include "image/old_password.h"

int oldPasswordValue(int code) {
    if (code >= '0' && code <= '9') return code - '0';
    if (code >= 'a' && code <= 'z') code -= 'a' - 'A';
    if (code >= 'A' && code <= 'Z') return code - 'A' + 10;
    return kNotPasswordCharacter;
}

// Values above 15 carry into the upper digit, so different entries can give the same byte: "1G" is
// 16 + 16 = 0x20, just like "20".
void oldPasswordBytes(const int values[kOldPasswordLength], uint8_t bytes[2]) {
    bytes[0] = static_cast<uint8_t>(16 * values[0] + values[1]);
    bytes[1] = static_cast<uint8_t>(16 * values[2] + values[3]);
}

// bytes is written only on success. Stopping at the first bad character, the NUL included, keeps
// the loop and the length check after it from reading past the text's end.
bool oldPasswordFromText(const char *text, uint8_t bytes[2]) {
    int values[kOldPasswordLength];
    for (int i = 0; i < kOldPasswordLength; i++) {
        values[i] = oldPasswordValue(static_cast<unsigned char>(text[i]));
        if (values[i] == kNotPasswordCharacter) return false; // also the end of a shorter text
    }
    if (text[kOldPasswordLength] != '\0') return false;
    oldPasswordBytes(values, bytes);
    return true;
}
