// Status messages as lines on standard error, for programs without the form: each message a
// line, the transfer progress a bar while standard error is a terminal.
#pragma once

#include "link/status.h"

// Sends all status output to standard error from now on, each line after "program: ".
void useConsoleStatus(const char *program);

// Appended to every port-problem line from now on (" - " and note), e.g. where the port
// came from and how to choose another; nullptr for none.
void setConsolePortNote(const char *note);

// The command whose session runs (for a signal held meanwhile: "stopping after the write:
// word 14 of 34", said at once) and its own phase, which that line does not name again.
void setConsoleCommand(const char *command, TransferPhase phase);

// Not in use: no program name, no note, no bar, nothing shown yet.
void statusConsoleReset();
