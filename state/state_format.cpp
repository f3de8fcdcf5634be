// Byte layout of the state file; see state_format.h.
#include "state/state_format.h"

#include <cstdio>

// Converts the image and the serial settings to and from the bytes of the state file, without
// touching the file itself. The image section is the XORed image followed by the sum of its plain
// bytes; the settings section is five little-endian words followed by their sum. Decoding the
// whole file checks both sections in local copies before it changes the caller's data.
const uint8_t kScrambleKey[kImageSize] = {
    0xCB, 0xC0, 0xAD, 0x81, 0xC4, 0xCF, 0xF5, 0x60, 0xC8, 0x1C, 0x74, 0x04, 0xE9, 0x78, 0xB0, 0x19,
    0xC3, 0x8E, 0xCD, 0x57, 0x16, 0xBC, 0xEE, 0x28, 0xC7, 0xFA, 0xD7, 0xA7, 0x25, 0x5F, 0xF0, 0x77,
    0xFA, 0x67, 0x5C, 0xDB, 0xD1, 0xA1, 0x09, 0xFB, 0x10, 0x0A, 0xB8, 0x7A, 0x6A, 0x6F, 0x52, 0xF8,
    0x62, 0x10, 0xB7, 0x47, 0x0D, 0xE8, 0x2E, 0x36, 0x9B, 0x6E, 0xBD, 0xE3, 0xD5, 0x27, 0x21, 0x68,
    0xD7, 0xD0, 0x82, 0x18, 0x0E, 0x50, 0xBE, 0x27, 0x90, 0x88, 0x8F, 0xA5, 0x7A, 0x77, 0xE5, 0x19,
    0xA8, 0x7B, 0xD4, 0xA5, 0xB1, 0xED, 0xDA, 0x97, 0xD4, 0xD4, 0x2A, 0x12, 0xDB, 0xB1, 0x72, 0x4C,
    0x63, 0xCD, 0x5A, 0x2D, 0x8D, 0x71, 0xAD, 0xE5, 0xD1, 0xD9, 0x33, 0x7E, 0x6E, 0xD3, 0x8C, 0xB0,
    0x1E, 0x50, 0x61, 0x2B, 0xEE, 0x3A, 0x3D, 0x39, 0x11, 0x25, 0xAB, 0x09, 0x4F, 0x97, 0x4B, 0xBC,
};

// Any code other than the two for damage gets the file system text.
const char *fatalMessageText(int code) {
    if (code == kErrorImageDamaged || code == kErrorSettingsDamaged) return kDamagedFileText;
    return kFileSystemErrorText;
}

// XOR undoes itself, so the same call scrambles for saving and unscrambles after loading. Works in
// place on kImageSize bytes.
void scrambleImage(uint8_t *bytes) {
    for (int i = 0; i < kImageSize; i++)
        bytes[i] = static_cast<uint8_t>(bytes[i] ^ kScrambleKey[i] ^ kScrambleConstant);
}

// Needs the plain bytes: taken after unscrambling when loading, and from the untouched source when
// saving.
uint16_t imageChecksum(const uint8_t *plainImage) {
    uint16_t sum = 0;
    for (int i = 0; i < kImageSize; i++) sum = static_cast<uint16_t>(sum + plainImage[i]);
    return sum;
}

// Unsigned arithmetic: the values are signed 16-bit, the sum wraps modulo 65536.
uint16_t settingsChecksum(const SerialSettings &s) {
    // Port 1, parity 0, 1 stop bit, 8 data bits and 9600 baud give 9610. A negative value counts
    // as its 16-bit pattern, so -1 adds 65535.
    uint16_t sum = static_cast<uint16_t>(s.port);
    sum = static_cast<uint16_t>(sum + static_cast<uint16_t>(s.parity));
    sum = static_cast<uint16_t>(sum + static_cast<uint16_t>(s.stopBits));
    sum = static_cast<uint16_t>(sum + static_cast<uint16_t>(s.dataBits));
    sum = static_cast<uint16_t>(sum + static_cast<uint16_t>(s.baud));
    return sum;
}

// Parity and stop bits reach the UART only as (parity AND 7) and ((stopBits - 1) AND 1),
// so every value of theirs drives it; port, data bits and baud rate must be real ones.
bool settingsValid(const SerialSettings &s) {
    // Only the verdict matters here; the text is thrown away.
    char text[kSettingsProblemSize];
    return settingsProblem(s, text) == nullptr;
}

// Returns null and leaves text alone when the settings are usable; otherwise text, which must hold
// kSettingsProblemSize bytes, gets the first problem found.
const char *settingsProblem(const SerialSettings &s, char *text) {
    size_t n = kSettingsProblemSize;
    if (s.port != 1 && s.port != 2)
        snprintf(text, n, "port %d, not COM1 or COM2", s.port);
    else if (s.dataBits < 5 || s.dataBits > 8)
        snprintf(text, n, "%d data bits, not 5 to 8", s.dataBits);
    else if (s.baud < 2) // 115200 / 1 does not fit the divisor latch; 115200 / 32767 is 3
        snprintf(text, n, "%d bit/s, less than 2", s.baud);
    else
        return nullptr;
    return text;
}

// Built byte by byte, so neither the host's byte order nor the alignment of p matters: 0x8A, 0x25
// gives 0x258A, or 9610.
uint16_t readLe16(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

void writeLe16(uint8_t *p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void encodeImageSection(const uint8_t *plainImage, uint8_t *section) {
    // Scrambling works on this copy, so plainImage still holds the plain bytes for the checksum
    // below.
    for (int i = 0; i < kImageSize; i++) section[i] = plainImage[i];
    scrambleImage(section);
    writeLe16(section + kImageSize, imageChecksum(plainImage));
}

void encodeSettingsSection(const SerialSettings &s, uint8_t *section) {
    writeLe16(section + 0, static_cast<uint16_t>(s.port));
    writeLe16(section + 2, static_cast<uint16_t>(s.parity));
    writeLe16(section + 4, static_cast<uint16_t>(s.stopBits));
    writeLe16(section + 6, static_cast<uint16_t>(s.dataBits));
    writeLe16(section + 8, static_cast<uint16_t>(s.baud));
    // The sum follows the five two-byte words, at the offset where decodeSettingsSection looks for
    // it.
    writeLe16(section + 10, settingsChecksum(s));
}

void encodeStateFile(const uint8_t *plainImage, const SerialSettings &s, uint8_t *file) {
    encodeImageSection(plainImage, file + kImageSectionOffset);
    encodeSettingsSection(s, file + kSettingsSectionOffset);
}

// plainImage is overwritten even when the check fails, so callers pass a scratch buffer.
int decodeImageSection(const uint8_t *section, uint8_t *plainImage) {
    for (int i = 0; i < kImageSize; i++) plainImage[i] = section[i];
    scrambleImage(plainImage);
    if (imageChecksum(plainImage) != readLe16(section + kImageSize)) return kErrorImageDamaged;
    return kStateOk;
}

// Settings outside what the interface produces are refused like a checksum mismatch: they
// can only come from a damaged or hand-made file, and the UART set-up must never see them.
SerialSettings readSettingsSection(const uint8_t *section) {
    SerialSettings read;
    read.port = static_cast<int16_t>(readLe16(section + 0));
    read.parity = static_cast<int16_t>(readLe16(section + 2));
    read.stopBits = static_cast<int16_t>(readLe16(section + 4));
    read.dataBits = static_cast<int16_t>(readLe16(section + 6));
    // Words from 0x8000 up turn negative: a stored 38400 reads as -27136, which settingsProblem
    // refuses as less than 2.
    read.baud = static_cast<int16_t>(readLe16(section + 8));
    return read;
}

int decodeSettingsSection(const uint8_t *section, SerialSettings *s) {
    SerialSettings read = readSettingsSection(section);
    // A wrong sum and unusable values return the same code; noteSettingsProblem in state_file.cpp
    // tells them apart for the report. *s changes only when both checks pass.
    if (settingsChecksum(read) != readLe16(section + 10)) return kErrorSettingsDamaged;
    if (!settingsValid(read)) return kErrorSettingsDamaged;
    *s = read;
    return kStateOk;
}

int decodeStateFile(const uint8_t *file, uint8_t *image, SerialSettings *settings) {
    uint8_t saved[kImageSize];
    // The image is checked first, so a file with both sections damaged reports the image.
    int code = decodeImageSection(file + kImageSectionOffset, saved);
    if (code != kStateOk) return code;
    SerialSettings read;
    code = decodeSettingsSection(file + kSettingsSectionOffset, &read);
    if (code != kStateOk) return code;
    // Merging waits until both sections have passed, so a failure leaves image and settings as
    // they were.
    mergeUnderUserMask(image, saved);
    *settings = read;
    return kStateOk;
}
