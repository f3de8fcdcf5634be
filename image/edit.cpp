// Editing rules: how PgUp/PgDn, the counter keys and typed characters change the image
// through the current field.
#include "image/edit.h"

#include "image/display.h"
#include "image/editor_state.h"
#include "image/image.h"
#include "platform/console.h"
#include "platform/pc.h"

#include <bit>

static bool currentFieldValid() {
    return editorState.currentField >= 0 && editorState.currentField < kFieldCount;
}

static bool isAddress(int field) {
    return FieldTable[field].kind == KindAddress;
}

// An index in bits runs 1 .. its largest value round; the invalid index 0 is stepped out of,
// never into.
static uint8_t stepIndex(uint8_t b, uint8_t bits, StepDirection direction) {
    int shift = std::countr_zero(bits);
    int last = bits >> shift;
    int i = (b & bits) >> shift;
    if (direction == StepUp)
        i = (i == last || i == 0) ? 1 : i + 1;
    else
        i = (i == 1 || i == 0) ? last : i - 1;
    return static_cast<uint8_t>((b & ~bits) | (i << shift));
}

void stepOptionIn(uint8_t *image, int field, StepDirection direction) {
    if (field < 0 || field >= kFieldCount) return;
    const FieldDescriptor &f = FieldTable[field];
    uint8_t *b = image + f.imageOffset;
    switch (f.kind) {
    case KindAddress: // the disable flag
    case KindFlag: b[0] ^= f.bits; break;
    case KindIndex: b[0] = stepIndex(b[0], f.bits, direction); break;
    case KindFlagEveryByte: {
        uint8_t next = b[0] == 0 ? f.bits : 0x00;
        for (int i = 0; i < f.byteLength; i++) b[i] = next;
        break;
    }
    case KindLevel:
        // The whole byte is rewritten: the level steps round and the other bits clear.
        b[0] = static_cast<uint8_t>((b[0] + (direction == StepUp ? 1 : -1)) & f.bits);
        break;
    default: break;
    }
}

void stepOption(StepDirection direction) {
    if (!currentFieldValid()) return;
    stepOptionIn(pagerImage, editorState.currentField, direction);
    showField(editorState.currentField);
}

void stepCounter(StepDirection direction) {
    if (!currentFieldValid()) return;
    int field = editorState.currentField;
    if (!isAddress(field)) return;
    stepBcdCounter(field, direction, kCounterBound);
    showField(field);
}

void setDecimalDigit(uint8_t *image, int field, int nibble, int ch) {
    if (ch < '0' || ch > '9' || field < 0 || field >= kFieldCount || nibble < 0) return;
    const FieldDescriptor &f = FieldTable[field];
    if (nibble / 2 >= f.byteLength) return;
    uint8_t d = static_cast<uint8_t>(ch - '0');
    uint8_t *p = image + f.imageOffset + nibble / 2;
    if (nibble % 2)
        *p = static_cast<uint8_t>((*p & 0xF0) | d);
    else
        *p = static_cast<uint8_t>((*p & 0x0F) | (d << 4));
}

void stepBcdCounter(int field, StepDirection direction, uint32_t bound) {
    if (field < 0 || field >= kFieldCount) return;
    const FieldDescriptor &f = FieldTable[field];
    int n = f.byteLength < 4 ? f.byteLength : 4;
    uint8_t *bytes = pagerImage + f.imageOffset;
    // Nibbles above 9 are read as they stand (0x81 is 81, 0xFF is 165);
    // the result is always written back as proper BCD.
    uint32_t number = 0;
    for (int i = 0; i < n; i++) number = number * 100 + (bytes[i] >> 4) * 10 + (bytes[i] & 0x0F);
    if (direction == StepUp)
        number = number < bound ? number + 1 : 0;
    else
        number = number == 0 ? bound : number - 1;
    for (int i = n - 1; i >= 0; i--) {
        uint32_t v = number % 100;
        number /= 100;
        bytes[i] = static_cast<uint8_t>((v / 10) * 16 + v % 10);
    }
}

bool fieldAcceptsCode(int field, int code) {
    if (field < 0 || field >= kFieldCount) return false;
    switch (FieldTable[field].kind) {
    case KindPin:
    case KindAddress: return code >= '0' && code <= '9';
    case KindText: return code >= kFirstTextCode && code <= kLastTextCode;
    default: return false;
    }
}

void storeTypedCode(uint8_t *image, int field, int position, int code) {
    if (!fieldAcceptsCode(field, code)) return;
    const FieldDescriptor &f = FieldTable[field];
    if (position < 0 || position >= f.displayWidth) return;
    if (f.kind == KindPin)
        setDecimalDigit(image, field, position, code);
    else if (f.kind == KindAddress)
        setDecimalDigit(image, field, position + 1, code); // nibble 0 holds the disable flag
    else
        image[f.imageOffset + position] = static_cast<uint8_t>(code);
}

void typeIntoField(int code) {
    if (!currentFieldValid()) return;
    int field = editorState.currentField;
    const FieldDescriptor &f = FieldTable[field];
    // An offset outside the field would store into a neighbour's bytes; ignore the key then.
    if (editorState.cursorOffset < 0 || editorState.cursorOffset >= f.displayWidth) return;
    if (!fieldAcceptsCode(field, code)) return;

    conSetAttr(kAttrHighlight);
    gotoEditPosition();
    conPutChar(static_cast<uint8_t>(code));

    storeTypedCode(pagerImage, field, editorState.cursorOffset, code);

    if (editorState.cursorOffset < f.displayWidth - 1) editorState.cursorOffset++;
    showField(field);
    gotoEditPosition();
}
