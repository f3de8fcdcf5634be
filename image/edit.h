// Editing rules: how keys change the image through the current field.
#pragma once
#include <cstdint>

enum StepDirection { StepUp = 1, StepDown = -1 };

constexpr uint32_t kCounterBound = 2097151;

void stepOption(StepDirection direction);
void stepCounter(StepDirection direction);
void typeIntoField(int code);
void setDecimalDigit(uint8_t *image, int field, int nibble, int ch);
void stepBcdCounter(int field, StepDirection direction, uint32_t bound);

// The same rules on any image, without the screen, for readers of field values.
void stepOptionIn(uint8_t *image, int field, StepDirection direction);
bool fieldAcceptsCode(int field, int code);
// What typing code at cursor position does to the field's bytes (nothing if not accepted).
void storeTypedCode(uint8_t *image, int field, int position, int code);
