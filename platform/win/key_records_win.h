// The console's key events to PC keyboard codes, the same codes the terminal backend gives:
// an ordinary key is its code, an extended key is 0 followed by its scan code. Plain logic on
// the record, so that the unit tests take it on its own.
#pragma once
#include <cstdint>
#include <windows.h>

// The codes of one press of the key in record into out, and their number (0 for a key that
// types nothing here: a release, a modifier on its own or repeating, Alt with a key, a
// modified extended key, a dead key). The record's repeat count is the caller's: each
// repetition is one more press.
int pcKeysFromKeyRecord(const KEY_EVENT_RECORD &record, uint8_t out[2]);
