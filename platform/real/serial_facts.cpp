// Placeholder: facts from sysfs are not read yet; every device wakes with bytes.
#include "platform/real/serial_facts.h"

#include <cstdio>
#include <cstring>

void serialFactsSetRoot(const char *) {}

void serialFactsFor(const char *path, SerialFacts *facts) {
    memset(facts, 0, sizeof *facts);
    snprintf(facts->path, sizeof facts->path, "%s", path);
    facts->latencyTimerMs = -1;
}

WakeupMethod serialWakeupFor(const SerialFacts *, int, char *why, int size) {
    if (size > 0) snprintf(why, static_cast<size_t>(size), "bytes at 110 bit/s");
    return WakeupBytes;
}
