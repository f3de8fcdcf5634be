// Terminal input to PC keyboard codes. The bytes a terminal sends for one key become 0, 1 or
// 2 PC key codes: an ordinary key is its code, an extended key is 0 followed by its scan code.
// The decoder knows the sequences of the common terminals (xterm, vt100/vt220, linux, rxvt,
// screen, tmux) whatever the terminal description says, and drops what it does not know, so
// that only a lone Esc byte is the Esc key.
#pragma once
#include <cstdint>

// Decodes the key at the start of bytes[0..length). complete: nothing more is on its way (the
// wait for the rest of a sequence has passed), so a lone Esc is Esc and an unfinished sequence
// is dropped. utf8: the terminal sends UTF-8, else Latin-1.
// Returns how many bytes the key took, with its codes in out and their number in *count (0 for
// a dropped key); 0 when the bytes so far begin a sequence whose rest may still come (only
// when !complete, and never when length is 0).
int pcKeysFromBytes(const uint8_t *bytes, int length, bool complete, bool utf8, uint8_t out[2],
                    int *count);

// How long to wait for more bytes of the unfinished key bytes[0..length) before decoding it
// as complete: loneEscMillis for Esc alone (or twice), which a person may have pressed; for
// a sequence that has begun, as long as a terminal takes to deliver the rest of one key, so
// that a person's next key is not taken as its end.
int pcKeyRestMillis(const uint8_t *bytes, int length, int loneEscMillis);

// One typed character (Unicode) as 0 or 1 PC key code.
int pcKeysFromCharacter(uint32_t value, uint8_t out[2]);
