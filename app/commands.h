// F2 and F3: read the pager into the form, write the form into the pager.
#pragma once
#include <cstdint>

#include "platform/clock.h" // TimeOfDay
#include "platform/pc.h"    // ReasonForm

void readFromPager();
void writeToPager();
// The old-password prompt: up to four characters typed, then a session opened with them;
// returns the session's result (kSessionOpen, kSessionPasswordRejected, ...).
int16_t openSessionWithPromptedPassword();

// Why the command failed whose last openSession gave sessionResult: the port's problem, the
// password or version the pager refused, or the link's fault, in either form.
void describeCommandFailure(int16_t sessionResult, ReasonForm form, char *text, int size);

// Row 23 after a command ("read" or "write") that ended at the time given: "Last read: OK at
// 12:03:41", or "Last write: failed at 12:03:41 - " and the reason, in full where the row has
// room for it and in its short form otherwise. The row keeps the command and the time in
// any case, in at most kReportColumns; a short form longer than kShortReasonColumns (none
// is) is cut.
void formatOutcome(char *row, int size, const char *command, const TimeOfDay &at,
                   const char *reason, const char *shortReason);
