// The findings of kq57-prog check, in the order it prints them: each line's label, what it
// says (check --help lists them from here) and the fact of the port it needs where not every
// system has it (PortFindings: Linux has all of them, Windows none), so that a system prints
// and lists only what it can find.
#pragma once

#include "platform/port_info.h" // PortFindings

enum CheckFindingId {
    FindingPort,
    FindingDevice,
    FindingDriver,
    FindingAdapter,
    FindingPermissions,
    FindingDialout,
    FindingModemManager,
    FindingBrltty,
    FindingOpen,
    FindingHolder,
    FindingLineSettings,
    Finding110,
    FindingLowLatency,
    FindingLatencyTimer,
    FindingWakeup,
    FindingAlsoOpen,
    FindingNotSeen,
    FindingLineEchoes,
    FindingAnswered,
    FindingPassword,
    FindingVersion,
    FindingEchoLatency,
    FindingAnswerLatency,
    FindingVerdict,
    kCheckFindingCount
};

struct CheckFinding {
    CheckFindingId id; // its place in kCheckFindings
    const char *label;
    const char *what;
    bool PortFindings::*needs; // nullptr: every system has it
};

extern const CheckFinding kCheckFindings[kCheckFindingCount];

// Whether a system with these findings prints this one.
bool checkFindingShown(CheckFindingId id, const PortFindings &has);
// check --help's lines of the findings this system prints, "  label  what".
void printCheckFindings(const PortFindings &has);
