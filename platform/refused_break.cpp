// The one rule for a refused break; the systems differ only in what they know of the device.
#include "platform/refused_break.h"

#include <cstdio>

#include "platform/pc.h" // kWakeUpBitsPerSecond

WakeupMethod wakeupAfterRefusedBreak(const RefusedBreakFacts &facts, char *why, int size) {
    size_t n = size > 0 ? static_cast<size_t>(size) : 0;
    const char *driver = facts.driver[0] ? facts.driver : "the driver";
    const char *refusal = facts.refusal ? facts.refusal : "refused";
    if (facts.readBackBitsPerSecond == kWakeUpBitsPerSecond && !facts.makesAnotherSpeed) {
        if (n)
            snprintf(why, n,
                     "bytes at 110 bit/s: %s refused the break (%s) and reads back 110 bit/s",
                     driver, refusal);
        return WakeupBytes;
    }
    if (n)
        snprintf(why, n, "none: %s (%s refused the break: %s; it reads back %d bit/s after 110)",
                 kCannotWakeReason, driver, refusal, facts.readBackBitsPerSecond);
    return WakeupNone;
}
