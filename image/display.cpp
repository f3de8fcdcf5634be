// Field values as text: what each field type shows for its image bytes.
#include "image/display.h"

#include "image/editor_state.h"
#include "image/image.h"
#include "platform/console.h"
#include "platform/pc.h"

#include <cstring>

static const char *const baudRateNames[4] = {"Invalid ", "2400 bps", "512  bps", "1200 bps"};

static uint8_t hexDigit(int d) {
    return static_cast<uint8_t>(d < 10 ? '0' + d : 'A' + (d - 10));
}

static int putText(uint8_t *out, const char *text) {
    int n = static_cast<int>(strlen(text));
    memcpy(out, text, n);
    return n;
}

static int putBytes(uint8_t *out, const uint8_t *bytes, int count) {
    memcpy(out, bytes, count);
    return count;
}

static int putHex(uint8_t *out, uint8_t b) {
    out[0] = hexDigit(b >> 4);
    out[1] = hexDigit(b & 0x0F);
    return 2;
}

static int putFlag(uint8_t *out, bool set, const char *setText, const char *clearText) {
    return putText(out, set ? setText : clearText);
}

int formatFieldValue(const uint8_t *image, int field, bool reveal, uint8_t *out) {
    if (field < 0 || field >= kFieldCount) return 0;
    const FieldDescriptor &f = FieldTable[field];
    const uint8_t *b = image + f.imageOffset;
    switch (f.id) {
    case FieldPassword:
        if (!reveal) return putText(out, "xxxx");
        putHex(out, b[0]);
        return 2 + putHex(out + 2, b[1]);
    case FieldAddress1:
    case FieldAddress2:
    case FieldAddress3:
    case FieldAddress4: {
        // The leading digit doubles as the disable flag (bit 7), so anything above a
        // single digit's range is shown as disabled.
        if (b[0] > 16) return putText(out, "Disable");
        int n = 0;
        out[n++] = hexDigit(b[0]);
        for (int i = 1; i < f.byteLength && n + 2 <= kMaxFieldText; i++) n += putHex(out + n, b[i]);
        return n;
    }
    case FieldDipol: return putFlag(out, b[0] & 0x80, "Inverted", "Normal  ");
    case FieldBaudRate: return putText(out, baudRateNames[(b[0] & 0x30) >> 4]);
    case FieldAddress1Type:
    case FieldAddress2Type:
    case FieldAddress3Type:
    case FieldAddress4Type: return putFlag(out, b[0] != 0, "Public", "Person");
    case FieldContrast: {
        int level = b[0] & 0x0F;
        int n = 0;
        if (level >= 10) out[n++] = '1';
        out[n++] = static_cast<uint8_t>('0' + level % 10);
        out[n++] = ' ';
        out[n++] = ' ';
        return n;
    }
    case FieldColumnMapping: return putFlag(out, b[0] & 0x04, "Turned", "Normal");
    case FieldRowMapping: return putFlag(out, b[0] & 0x08, "Turned", "Normal");
    case FieldKeyTone: return putFlag(out, b[0] & 0x40, "Enable ", "Disable");
    case FieldManualProgram: return putFlag(out, b[0] & 0x04, "Enable ", "Disable");
    case FieldAirProgram: return putFlag(out, b[0] & 0x02, "Enable ", "Disable");
    case FieldTitleLine:
    case FieldWelcomeLine:
        return putBytes(out, b, f.byteLength < kMaxFieldText ? f.byteLength : kMaxFieldText);
    case FieldAirPassword:
        if (!reveal) return putText(out, "xxxxxxxx");
        return putBytes(out, b, 8);
    default: return 0;
    }
}

void showField(int field) {
    if (field < 0 || field >= kFieldCount) return;
    const FieldDescriptor &f = FieldTable[field];
    uint8_t text[kMaxFieldText];
    int n = formatFieldValue(pagerImage, field, editorState.revealSecrets != 0, text);
    conGotoXY(f.valueColumn, f.row);
    conPutChars(text, n);
    conGotoXY(f.valueColumn, f.row);
}

void showAllFields() {
    conSetAttr(kAttrValue);
    for (int i = 0; i < kFieldCount; i++) showField(i);
}

void unhighlightField() {
    int field = editorState.currentField;
    if (field < 0 || field >= kFieldCount) return;
    conGotoXY(FieldTable[field].valueColumn, FieldTable[field].row);
    conSetAttr(kAttrValue);
    showField(field);
}
