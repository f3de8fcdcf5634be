// The names of the signals a hold keeps waiting.
#include <cstdio>
#include <cstring>

#include "platform/console.h"

const char *conSignalName(int signal) {
    static char name[16];
    const char *abbreviation = sigabbrev_np(signal);
    snprintf(name, sizeof name, "SIG%s", abbreviation ? abbreviation : "?");
    return name;
}
