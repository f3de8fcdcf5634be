// Field values as text: what each kind of field shows for its image bytes.
#include "image/display.h"

#include "image/editor_state.h"
#include "image/image.h"
#include "platform/console.h"
#include "platform/pc.h"

#include <bit>
#include <cstring>

// Turns a field's image bytes into display characters and puts them on the screen. The FieldTable
// entry supplies offset, kind, bit mask, texts and position. formatFieldValue works on whatever
// image it is given and touches no screen, while showField feeds it pagerImage and the reveal flag
// from editorState. Drawing uses the attribute already set, so callers choose the colour first.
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

// The value of the field's bits in its first byte, counted from their lowest bit.
static int bitsValue(const FieldDescriptor &f, uint8_t b) {
    // With bits 0x30 and b 0x25, the mask leaves 0x20 and the shift by 4 gives 2.
    return (b & f.bits) >> std::countr_zero(f.bits);
}

int formatFieldValue(const uint8_t *image, int field, bool reveal, uint8_t *out) {
    if (field < 0 || field >= kFieldCount) return 0;
    const FieldDescriptor &f = FieldTable[field];
    const uint8_t *b = image + f.imageOffset;
    int length = f.byteLength < kMaxFieldText ? f.byteLength : kMaxFieldText;
    // The row of x's takes its length from displayWidth, not from the stored bytes, so it tells
    // nothing about the value.
    if (f.secret && !reveal && f.kind != KindNone) {
        int n = f.displayWidth < kMaxFieldText ? f.displayWidth : kMaxFieldText;
        memset(out, 'x', static_cast<size_t>(n));
        return n;
    }
    switch (f.kind) {
    case KindText: return putBytes(out, b, length);
    case KindPin: {
        int n = 0;
        for (int i = 0; i < length && n + 2 <= kMaxFieldText; i++) n += putHex(out + n, b[i]);
        return n;
    }
    case KindAddress: {
        // The leading digit doubles as the disable flag (bit 7), so anything above a
        // single digit's range is shown as disabled.
        if (b[0] > kHighestLeadingDigit) return putText(out, "Disable");
        int n = 0;
        // Only the low digit of the first byte is shown: 01 23 45 67 gives 1234567, seven
        // characters from four bytes.
        out[n++] = hexDigit(b[0]);
        for (int i = 1; i < length && n + 2 <= kMaxFieldText; i++) n += putHex(out + n, b[i]);
        return n;
    }
    case KindFlag:
    case KindIndex: return putText(out, f.texts[bitsValue(f, b[0])]);
    // Only the first byte decides; any nonzero value selects the second text.
    case KindFlagEveryByte: return putText(out, f.texts[b[0] != 0]);
    case KindLevel: {
        int level = b[0] & f.bits;
        int n = 0;
        if (level >= 10) out[n++] = '1';
        out[n++] = static_cast<uint8_t>('0' + level % 10);
        // The trailing blanks overwrite the leftover digit when a level drops from 10 to 9.
        out[n++] = ' ';
        out[n++] = ' ';
        return n;
    }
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
    // Leaves the cursor on the value's first column, whatever its length; typeIntoField moves it
    // on to the edit position afterwards.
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
    // Must precede showField, which would otherwise redraw in the attribute still in force.
    conSetAttr(kAttrValue);
    showField(field);
}
