// Terminal input to PC keyboard codes. One input event of curses (a function key code, or a
// typed character as a wide char) becomes 0, 1 or 2 PC key codes: an ordinary key is its
// code, an extended key is 0 followed by its scan code.
#pragma once
#include <cstdint>

// isKeyCode: value is a curses KEY_* code; otherwise value is a typed character (Unicode).
// Writes the codes to out and returns how many (0 when the event has no PC counterpart).
int pcKeysFromTerminal(bool isKeyCode, uint32_t value, uint8_t out[2]);
