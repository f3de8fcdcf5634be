// A text from outside (an environment variable, a name the user gave) as a message may show
// it: a control byte or a byte past ASCII in it would act on the terminal the message goes to.
#pragma once

// Copies text into out (size bytes, NUL-terminated, cut short to fit), each byte outside
// printable ASCII as \xHH and a backslash as \\, so that an escape sequence shows as
// "\x1B[2J" rather than clearing the screen.
void escapedText(const char *text, char *out, int size);
