// The table of kq57-prog check's findings and its lines in check --help.
#include "tools/prog_check_findings.h"

#include <cstdio>

// Holds one row for each finding, with the label, the help text and, where a system may lack the
// fact behind it, a pointer to the PortFindings flag that says so. The finding's id serves as the
// index, so rows must stand in the enum's order; a compile-time check enforces that. The report
// and the help both ask checkFindingShown, so they leave out the same rows.
constexpr CheckFinding kCheckFindings[kCheckFindingCount] = {
    {FindingPort, "port", "the port, as --port gives it or COM1/COM2", nullptr},
    {FindingDevice, "device", "the device and what it resolves to", nullptr},
    {FindingDriver, "driver", "its driver", nullptr},
    {FindingAdapter, "adapter", "the USB adapter's vendor, product and chip", nullptr},
    {FindingPermissions, "permissions",
     "the device's mode, owner and group; whether you may read and write it",
     &PortFindings::permissions},
    {FindingDialout, "dialout group", "whether you are in it", &PortFindings::permissions},
    {FindingModemManager, "ModemManager", "whether it runs (it may take new serial ports)",
     &PortFindings::portGrabbers},
    {FindingBrltty, "brltty", "whether it runs (it may take new serial ports)",
     &PortFindings::portGrabbers},
    {FindingOpen, "open", "whether the port opened, else why not", nullptr},
    {FindingHolder, "holder", "each process that holds the port, when it is busy",
     &PortFindings::holders},
    {FindingLineSettings, "line settings", "its speed and format", nullptr},
    {Finding110, "110 bit/s", "whether it makes 110 bit/s exactly", nullptr},
    {FindingLowLatency, "low latency", "its low-latency mode", nullptr},
    {FindingLatencyTimer, "latency timer", "the latency timer before and after the request",
     nullptr},
    {FindingWakeup, "wake-up", "the wake-up kq57 used on it (and what a refused break left)",
     nullptr},
    {FindingAlsoOpen, "also open", "each other program that has the port open",
     &PortFindings::holders},
    {FindingNotSeen, "not seen", "other users' programs, whose open files could not be looked at",
     &PortFindings::holders},
    {FindingLineEchoes, "line echoes", "whether the line echoes", nullptr},
    {FindingAnswered, "pager answered", "whether the pager answered", nullptr},
    {FindingPassword, "password", "the password's result", nullptr},
    {FindingVersion, "pager version", "the pager's version characters", nullptr},
    {FindingEchoLatency, "echo latency", "median and worst", nullptr},
    {FindingAnswerLatency, "answer latency", "median and worst", nullptr},
    {FindingVerdict, "verdict", "what the findings come to: the cause and its remedy", nullptr},
};

namespace {
// Compares each row's id with its index. A row that was swapped, or left out and so filled with
// zeros, stops the build instead of printing under another finding's label.
constexpr bool inItsPlace() {
    for (int i = 0; i < kCheckFindingCount; i++)
        if (kCheckFindings[i].id != i) return false;
    return true;
}
static_assert(inItsPlace(), "each finding at its id's place");
} // namespace

bool checkFindingShown(CheckFindingId id, const PortFindings &has) {
    bool PortFindings::*needs = kCheckFindings[id].needs;
    // The null test must come first, as a null member pointer can not be applied. For
    // FindingHolder this reads has.holders; for FindingPort it is true without looking at has.
    return needs == nullptr || has.*needs;
}

void printCheckFindings(const PortFindings &has) {
    // The format adds one more blank, so the texts start after 2 + 15 + 1 = 18 columns. A longer
    // label would not be cut but would push its own text to the right.
    constexpr int kLabelColumns = 15; // "pager answered", the longest, and a blank
    for (const CheckFinding &f : kCheckFindings)
        if (checkFindingShown(f.id, has)) printf("  %-*s %s\n", kLabelColumns, f.label, f.what);
}
