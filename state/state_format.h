// Byte layout of the state file kq57.ovl, without any I/O: the scrambled image section
// with its checksum at offset 0 and the settings section with its checksum behind it.
// All 16-bit values in the file are little-endian.
#pragma once
#include <cstdint>

#include "image/image.h"
#include "link/serial_settings.h"

constexpr const char kStateFileName[] = "kq57.ovl";

constexpr int kImageSectionOffset = 0;
constexpr int kImageSectionSize = kImageSize + 2; // scrambled image + checksum
constexpr int kSettingsSectionOffset = kImageSectionOffset + kImageSectionSize;
constexpr int kSettingsSectionSize = 12; // five values + checksum
constexpr int kStateFileSize = kSettingsSectionOffset + kSettingsSectionSize;
static_assert(kStateFileSize == 142);

// Fatal reports: texts and codes. The loads and decodes below return kStateOk or one of the
// codes.
constexpr int kStateOk = 0;
constexpr const char kFileSystemErrorText[] = "File system error.";
constexpr const char kDamagedFileText[] = "The overlay file is damaged.";
constexpr int kErrorLoadOpen = 406;
constexpr int kErrorSaveImageOpen = 403;
constexpr int kErrorSaveSettingsOpen = 405;
constexpr int kErrorImageDamaged = 503;
constexpr int kErrorSettingsDamaged = 505;
const char *fatalMessageText(int code); // the message that goes with one of the codes above

// Scrambling: stored byte i = image byte i ^ kScrambleKey[i] ^ kScrambleConstant.
extern const uint8_t kScrambleKey[kImageSize];
constexpr uint8_t kScrambleConstant = 0x6B;
void scrambleImage(uint8_t *bytes); // in place; its own inverse

uint16_t imageChecksum(const uint8_t *plainImage);  // sum of the 128 bytes mod 65536
uint16_t settingsChecksum(const SerialSettings &s); // sum of the five values mod 65536

// True for settings the program can drive a UART with: port 1 or 2, 5..8 data bits, and a
// baud rate of at least 2, whose divisor 115200 / baud fits the 16-bit divisor latch. Any
// parity code and stop-bit count: the line format takes only their low bits.
bool settingsValid(const SerialSettings &s);
// Why settingsValid refuses s, as a short text for the user (nullptr when it does not).
// text must hold kSettingsProblemSize bytes.
constexpr int kSettingsProblemSize = 64;
const char *settingsProblem(const SerialSettings &s, char *text);

uint16_t readLe16(const uint8_t *p);
void writeLe16(uint8_t *p, uint16_t v);

// Sections. encode* write kImageSectionSize / kSettingsSectionSize bytes.
void encodeImageSection(const uint8_t *plainImage, uint8_t *section);
void encodeSettingsSection(const SerialSettings &s, uint8_t *section);
void encodeStateFile(const uint8_t *plainImage, const SerialSettings &s,
                     uint8_t *file); // kStateFileSize bytes

// Decoding. Each returns kStateOk, or the fatal code of the check that failed (503 or 505).
int decodeImageSection(const uint8_t *section, uint8_t *plainImage);
int decodeSettingsSection(const uint8_t *section, SerialSettings *s);
// The five values of a settings section as stored, checksum unchecked.
SerialSettings readSettingsSection(const uint8_t *section);

// A whole file (kStateFileSize bytes; shorter files are padded with zeros by the caller):
// on success merges the saved image into image, fills settings and returns kStateOk; on a
// failed check returns 503 or 505 and leaves both untouched.
int decodeStateFile(const uint8_t *file, uint8_t *image, SerialSettings *settings);
