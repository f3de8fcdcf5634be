// The link room back at program start: each of its globals at its start value.
#include "link/reset.h"

#include "link/protocol.h"
#include "link/serial_settings.h"
#include "link/status.h"
#include "link/status_console.h"
#include "link/transfer.h"
#include "link/uart.h"

#include <cstring>

void linkReset() {
    serialSettings = kDefaultSerialSettings;
    std::memset(ReadBuffer, 0, sizeof ReadBuffer);
    uartReset();
    linkFault = kNoLinkFault;
    echoesOutOfStep = 0;
    pagerVersion = kNoPagerVersion;
    writeProgress = kNothingWritten;
    setStatusSink(nullptr);
    statusConsoleReset();
}
