// The pager's 128-byte memory image, its two masks, the built-in default and the field table.
#pragma once
#include <cstdint>

constexpr int kImageSize = 128;
constexpr int kPasswordByte = 56; // the pager password: bytes 56 and 57, four BCD digits
using PagerImage = uint8_t[kImageSize];

extern PagerImage pagerImage;     // the one image the tool works on
extern const PagerImage WireMask; // bits exchanged with the pager
extern const PagerImage UserMask; // bits that belong to the user
extern const PagerImage DefaultImage;

enum FieldType : int16_t {
    FieldPassword = 1,
    FieldAddress1 = 2,
    FieldAddress2 = 3,
    FieldAddress3 = 4,
    FieldAddress4 = 5,
    FieldDipol = 15,
    FieldBaudRate = 16,
    FieldAddress1Type = 50,
    FieldAddress2Type = 51,
    FieldAddress3Type = 52,
    FieldAddress4Type = 53,
    FieldContrast = 60,
    FieldColumnMapping = 61,
    FieldRowMapping = 62,
    FieldKeyTone = 70,
    FieldManualProgram = 90,
    FieldTitleLine = 100,
    FieldWelcomeLine = 101,
    FieldAirProgram = 111,
    FieldAirPassword = 112,
};

struct FieldDescriptor {
    int16_t id; // FieldType
    int16_t labelColumn;
    int16_t row;
    int16_t valueColumn;
    int16_t imageOffset;
    int16_t byteLength;
    int16_t displayWidth;
    char name[30];
};

constexpr int kFieldCount = 20;
extern FieldDescriptor FieldTable[kFieldCount];

void resetImageToDefault(); // pagerImage = DefaultImage
// Program-start conditions of the room: the default image, no field placed yet, the editor
// on the first field.
void imageReset();

// Takes the user's bits from source into image: source keeps only its bits under the
// UserMask, and image takes them there and keeps its own bits everywhere else.
void mergeUnderUserMask(uint8_t *image, uint8_t *source);
