// The form's fields: one row each, with everything display, editing, profiles and the tools
// need to know about a field. Adding a field is adding a row here (and its bits to the masks).
#pragma once
#include <cstdint>

constexpr int kPasswordByte = 56; // the pager password: bytes 56 and 57, four BCD digits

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

// The codes a text field takes: one character a byte, from the blank up.
constexpr int kFirstTextCode = 32;
constexpr int kLastTextCode = 255;
// An address's first byte is its leading digit, 0..16 (16 shown as G); above that the
// address shows as disabled.
constexpr uint8_t kHighestLeadingDigit = 16;

// How a field shows its bytes and how keys change them.
enum FieldKind : int8_t {
    KindNone = 0,      // shows nothing, takes no key
    KindText,          // one character a byte, typed from code 32 up
    KindPin,           // packed BCD digits from the first nibble on, shown in hex
    KindAddress,       // seven BCD digits behind the disable flag (bits), counted with + and -
    KindFlag,          // a bit of the first byte, toggled by PgUp/PgDn
    KindIndex,         // an index in bits of the first byte, stepped round 1..max (0 is stepped
                       // out of, never into)
    KindFlagEveryByte, // a flag kept in every byte: each zero or bits; the first byte decides
    KindLevel,         // a level in bits, stepped round; the whole byte is written
};

struct FieldDescriptor {
    int16_t id;              // FieldType
    int16_t labelColumn = 0; // the three positions: set at start-up by placeFields
    int16_t row = 0;
    int16_t valueColumn = 0;
    int16_t imageOffset;
    int16_t byteLength;
    int16_t displayWidth;
    char name[30];
    // What the field is; constant, like id and the image members.
    FieldKind kind;
    uint8_t bits = 0;                   // the bits of the first byte the kind works on
    bool secret = false;                // shown as x characters unless the secrets are revealed
    const char *const *texts = nullptr; // KindFlag, KindIndex: the text of each value of the
                                        // bits; KindFlagEveryByte: zero, then set
};

// The option texts; those of one field are equally long, so a new value covers the old.
inline constexpr const char *kEnableTexts[] = {"Disable", "Enable "};
inline constexpr const char *kPolarityTexts[] = {"Normal  ", "Inverted"};
inline constexpr const char *kMappingTexts[] = {"Normal", "Turned"};
inline constexpr const char *kAddressTypeTexts[] = {"Person", "Public"};
inline constexpr const char *kBaudRateTexts[] = {"Invalid ", "2400 bps", "512  bps", "1200 bps"};

// The three positions are filled in at start-up (placeFields); the order is the navigation
// order and the screen order.
inline FieldDescriptor FieldTable[] = {
    {.id = FieldTitleLine,
     .imageOffset = 4,
     .byteLength = 14,
     .displayWidth = 14,
     .name = "Title Line   ",
     .kind = KindText},
    {.id = FieldWelcomeLine,
     .imageOffset = 18,
     .byteLength = 14,
     .displayWidth = 14,
     .name = "Welcome Line ",
     .kind = KindText},
    {.id = FieldPassword,
     .imageOffset = kPasswordByte,
     .byteLength = 2,
     .displayWidth = 4,
     .name = "Password",
     .kind = KindPin,
     .secret = true},
    {.id = FieldAddress1,
     .imageOffset = 32,
     .byteLength = 4,
     .displayWidth = 7,
     .name = "Address1",
     .kind = KindAddress,
     .bits = 0x80},
    {.id = FieldAddress2,
     .imageOffset = 36,
     .byteLength = 4,
     .displayWidth = 7,
     .name = "Address2",
     .kind = KindAddress,
     .bits = 0x80},
    {.id = FieldAddress3,
     .imageOffset = 40,
     .byteLength = 4,
     .displayWidth = 7,
     .name = "Address3",
     .kind = KindAddress,
     .bits = 0x80},
    {.id = FieldAddress4,
     .imageOffset = 44,
     .byteLength = 4,
     .displayWidth = 7,
     .name = "Address4",
     .kind = KindAddress,
     .bits = 0x80},
    {.id = FieldDipol,
     .imageOffset = 68,
     .byteLength = 1,
     .displayWidth = 1,
     .name = "Dipol",
     .kind = KindFlag,
     .bits = 0x80,
     .texts = kPolarityTexts},
    {.id = FieldBaudRate,
     .imageOffset = 69,
     .byteLength = 1,
     .displayWidth = 1,
     .name = "Baud Rate",
     .kind = KindIndex,
     .bits = 0x30,
     .texts = kBaudRateTexts},
    {.id = FieldKeyTone,
     .imageOffset = 80,
     .byteLength = 1,
     .displayWidth = 1,
     .name = "Key Tone",
     .kind = KindFlag,
     .bits = 0x40,
     .texts = kEnableTexts},
    {.id = FieldContrast,
     .imageOffset = 83,
     .byteLength = 1,
     .displayWidth = 1,
     .name = "LCD Contrast Level",
     .kind = KindLevel,
     .bits = 0x0F},
    {.id = FieldColumnMapping,
     .imageOffset = 82,
     .byteLength = 1,
     .displayWidth = 1,
     .name = "LCD Column Mapping",
     .kind = KindFlag,
     .bits = 0x04,
     .texts = kMappingTexts},
    {.id = FieldRowMapping,
     .imageOffset = 82,
     .byteLength = 1,
     .displayWidth = 1,
     .name = "LCD  Row   Mapping",
     .kind = KindFlag,
     .bits = 0x08,
     .texts = kMappingTexts},
    {.id = FieldAddress1Type,
     .imageOffset = 48,
     .byteLength = 2,
     .displayWidth = 4,
     .name = "Address1 Type",
     .kind = KindFlagEveryByte,
     .bits = 0x88,
     .texts = kAddressTypeTexts},
    {.id = FieldAddress2Type,
     .imageOffset = 50,
     .byteLength = 2,
     .displayWidth = 4,
     .name = "Address2 Type",
     .kind = KindFlagEveryByte,
     .bits = 0x88,
     .texts = kAddressTypeTexts},
    {.id = FieldAddress3Type,
     .imageOffset = 52,
     .byteLength = 2,
     .displayWidth = 4,
     .name = "Address3 Type",
     .kind = KindFlagEveryByte,
     .bits = 0x88,
     .texts = kAddressTypeTexts},
    {.id = FieldAddress4Type,
     .imageOffset = 54,
     .byteLength = 2,
     .displayWidth = 4,
     .name = "Address4 Type",
     .kind = KindFlagEveryByte,
     .bits = 0x88,
     .texts = kAddressTypeTexts},
    {.id = FieldManualProgram,
     .imageOffset = 81,
     .byteLength = 1,
     .displayWidth = 1,
     .name = "Manual Program",
     .kind = KindFlag,
     .bits = 0x04,
     .texts = kEnableTexts},
    {.id = FieldAirProgram,
     .imageOffset = 81,
     .byteLength = 1,
     .displayWidth = 1,
     .name = "AIR Program       ",
     .kind = KindFlag,
     .bits = 0x02,
     .texts = kEnableTexts},
    {.id = FieldAirPassword,
     .imageOffset = 100,
     .byteLength = 8,
     .displayWidth = 8,
     .name = "AIR Password      ",
     .kind = KindText,
     .secret = true},
};

constexpr int kFieldCount = static_cast<int>(sizeof FieldTable / sizeof FieldTable[0]);

constexpr int kNoField = -1;

// The index in FieldTable of the field with the given id, or kNoField.
inline int fieldIndex(FieldType id) {
    for (int i = 0; i < kFieldCount; i++)
        if (FieldTable[i].id == id) return i;
    return kNoField;
}
