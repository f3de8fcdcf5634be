// kq57-prog check: what the system says about the port, then one opening with the pager
// (nothing written), each finding a "label: value" line on standard output, and a verdict.
#pragma once

#include "platform/port_trace.h"

// The port is chosen (serialSettings, serialUseDevicePath) and the image holds the password to
// open with. alsoTrace, when set, is given every byte as well (--trace). Returns the exit
// status: 0 the pager answered, 1 no pager answered, 2 password rejected, 6 port unusable.
int runPortCheck(PortTraceHook alsoTrace);
void printPortCheckHelp(); // check --help
