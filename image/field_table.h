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

// How a field shows its bytes and how keys change them.
enum FieldKind : int8_t {
    KindNone = 0, // shows nothing, takes no key
    KindText,     // one character a byte, typed from code 32 up
    KindPin,      // packed BCD digits from the first nibble on, shown in hex
    KindAddress,  // seven BCD digits behind the disable flag (bits), counted with + and -
    KindFlag,     // a bit of the first byte, toggled by PgUp/PgDn
    KindIndex,    // an index in bits of the first byte, stepped round 1..max (0 is stepped
                  // out of, never into)
    KindPair,     // every byte zero or bits; the first byte decides
    KindLevel,    // a level in bits, stepped round; the whole byte is written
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
    // What the field is; constant, like id and the image members.
    FieldKind kind;
    uint8_t bits;             // the bits of the first byte the kind works on
    bool secret;              // shown as x characters unless the secrets are revealed
    const char *const *texts; // KindFlag, KindIndex: the text of each value of the bits;
                              // KindPair: zero, then set
};

// The option texts; those of one field are equally long, so a new value covers the old.
inline constexpr const char *kEnableTexts[] = {"Disable", "Enable "};
inline constexpr const char *kPolarityTexts[] = {"Normal  ", "Inverted"};
inline constexpr const char *kMappingTexts[] = {"Normal", "Turned"};
inline constexpr const char *kAddressTypeTexts[] = {"Person", "Public"};
inline constexpr const char *kBaudRateTexts[] = {"Invalid ", "2400 bps", "512  bps", "1200 bps"};

// id, labelColumn, row, valueColumn, imageOffset, byteLength, displayWidth, name, kind, bits,
// secret, texts. The three positions are filled in at start-up (placeFields); the order is the
// navigation order and the screen order.
inline FieldDescriptor FieldTable[] = {
    {FieldTitleLine, 0, 0, 0, 4, 14, 14, "Title Line   ", KindText, 0, false, nullptr},
    {FieldWelcomeLine, 0, 0, 0, 18, 14, 14, "Welcome Line ", KindText, 0, false, nullptr},
    {FieldPassword, 0, 0, 0, kPasswordByte, 2, 4, "Password", KindPin, 0, true, nullptr},
    {FieldAddress1, 0, 0, 0, 32, 4, 7, "Address1", KindAddress, 0x80, false, nullptr},
    {FieldAddress2, 0, 0, 0, 36, 4, 7, "Address2", KindAddress, 0x80, false, nullptr},
    {FieldAddress3, 0, 0, 0, 40, 4, 7, "Address3", KindAddress, 0x80, false, nullptr},
    {FieldAddress4, 0, 0, 0, 44, 4, 7, "Address4", KindAddress, 0x80, false, nullptr},
    {FieldDipol, 0, 0, 0, 68, 1, 1, "Dipol", KindFlag, 0x80, false, kPolarityTexts},
    {FieldBaudRate, 0, 0, 0, 69, 1, 1, "Baud Rate", KindIndex, 0x30, false, kBaudRateTexts},
    {FieldKeyTone, 0, 0, 0, 80, 1, 1, "Key Tone", KindFlag, 0x40, false, kEnableTexts},
    {FieldContrast, 0, 0, 0, 83, 1, 1, "LCD Contrast Level", KindLevel, 0x0F, false, nullptr},
    {FieldColumnMapping, 0, 0, 0, 82, 1, 1, "LCD Column Mapping", KindFlag, 0x04, false,
     kMappingTexts},
    {FieldRowMapping, 0, 0, 0, 82, 1, 1, "LCD  Row   Mapping", KindFlag, 0x08, false,
     kMappingTexts},
    {FieldAddress1Type, 0, 0, 0, 48, 2, 4, "Address1 Type", KindPair, 0x88, false,
     kAddressTypeTexts},
    {FieldAddress2Type, 0, 0, 0, 50, 2, 4, "Address2 Type", KindPair, 0x88, false,
     kAddressTypeTexts},
    {FieldAddress3Type, 0, 0, 0, 52, 2, 4, "Address3 Type", KindPair, 0x88, false,
     kAddressTypeTexts},
    {FieldAddress4Type, 0, 0, 0, 54, 2, 4, "Address4 Type", KindPair, 0x88, false,
     kAddressTypeTexts},
    {FieldManualProgram, 0, 0, 0, 81, 1, 1, "Manual Program", KindFlag, 0x04, false, kEnableTexts},
    {FieldAirProgram, 0, 0, 0, 81, 1, 1, "AIR Program       ", KindFlag, 0x02, false, kEnableTexts},
    {FieldAirPassword, 0, 0, 0, 100, 8, 8, "AIR Password      ", KindText, 0, true, nullptr},
};

constexpr int kFieldCount = static_cast<int>(sizeof FieldTable / sizeof FieldTable[0]);

constexpr int kNoField = -1;

// The index in FieldTable of the field with the given id, or kNoField.
inline int fieldIndex(FieldType id) {
    for (int i = 0; i < kFieldCount; i++)
        if (FieldTable[i].id == id) return i;
    return kNoField;
}
