// The words of a COM port's trace notes.
#include "platform/port_notes.h"

#include <cstdio>

// Formats trace notes into the caller's buffer, cut to fit size; a null or empty refusal leaves
// out the colon, and 12 microseconds print as 0.012 ms.
void portBreakNote(char *text, int size, bool on, uint64_t tookMicros, const char *refusal) {
    bool refused = refusal != nullptr && refusal[0] != '\0';
    snprintf(text, static_cast<size_t>(size), "%s (%.3f ms)%s%s", on ? "break on" : "break off",
             tookMicros / 1000.0, refused ? ": " : "", refused ? refusal : "");
}

void portWakeupNote(char *text, int size, const char *reason) {
    snprintf(text, static_cast<size_t>(size), "wake-up: %s", reason);
}
