// The wake-up of a device whose driver refused a break, as both systems decide it.
#include <gtest/gtest.h>

#include <string>

#include "platform/refused_break.h"

namespace {

// Bytes are chosen only if the speed reads back as 110 and the flag before it in the facts is
// false. The FTSER2K case reads back 110 as well, but its flag is true and the answer is
// WakeupNone.
TEST(RefusedBreak, BytesOnlyWhere110IsReadBackAndNoOtherSpeedIsKnown) {
    const struct {
        // Filled in order with the driver's name, the flag, the speed read back and the system's
        // reason. An empty name is written as "the driver" and a null reason as "refused".
        RefusedBreakFacts facts;
        WakeupMethod method;
        // Compared as a whole, so a change of wording in the function must be repeated here.
        const char *why;
    } cases[] = {
        {{"cdc_acm", false, 110, "Operation not supported"},
         WakeupBytes,
         "bytes at 110 bit/s: cdc_acm refused the break (Operation not supported) and reads back "
         "110 bit/s"},
        {{"cdc_acm", false, 9600, "Operation not supported"},
         WakeupNone,
         "none: the adapter cannot send a break or 110 bit/s: the pager cannot be woken through "
         "it (cdc_acm refused the break: Operation not supported; it reads back 9600 bit/s after "
         "110)"},
        {{"cdc_acm", false, 0, "Operation not supported"},
         WakeupNone,
         "none: the adapter cannot send a break or 110 bit/s: the pager cannot be woken through "
         "it (cdc_acm refused the break: Operation not supported; it reads back 0 bit/s after "
         "110)"},
        {{"FTSER2K", true, 110, "The request is not supported."},
         WakeupNone,
         "none: the adapter cannot send a break or 110 bit/s: the pager cannot be woken through "
         "it (FTSER2K refused the break: The request is not supported.; it reads back 110 bit/s "
         "after 110)"},
        {{"", false, 110, nullptr},
         WakeupBytes,
         "bytes at 110 bit/s: the driver refused the break (refused) and reads back 110 bit/s"},
        {{"", true, 300, nullptr},
         WakeupNone,
         "none: the adapter cannot send a break or 110 bit/s: the pager cannot be woken through "
         "it (the driver refused the break: refused; it reads back 300 bit/s after 110)"},
    };
    for (const auto &c : cases) {
        // Adds the driver and the speed to any failure message, since the cases have no names of
        // their own.
        SCOPED_TRACE(testing::Message()
                     << "'" << c.facts.driver << "' at " << c.facts.readBackBitsPerSecond);
        char why[256] = "";
        EXPECT_EQ(wakeupAfterRefusedBreak(c.facts, why, sizeof why), c.method);
        EXPECT_STREQ(why, c.why);
        // The text is optional: with a null buffer and no room the same method must come back.
        EXPECT_EQ(wakeupAfterRefusedBreak(c.facts, nullptr, 0), c.method);
    }
}

// The reason never runs past the room it is given.
TEST(RefusedBreak, AShortRoomGetsTheReasonCut) {
    RefusedBreakFacts facts = {"cdc_acm", false, 110, "Operation not supported"};
    // Room for 11 characters and the closing NUL, far less than the full reason.
    char why[12];
    // Cutting the text must not change the decision.
    EXPECT_EQ(wakeupAfterRefusedBreak(facts, why, sizeof why), WakeupBytes);
    // The cut falls inside the number 110. Building a string from the buffer also relies on the
    // NUL being there after the cut.
    EXPECT_EQ(std::string(why), "bytes at 11");
}

} // namespace
