// Program-start conditions for every unit test: the simulated platform reset with the
// in-process pager plugged into both lines, and every global of the program at its start value.
#pragma once

#include "image/editor_state.h"
#include "image/image.h"
#include "link/serial_settings.h"
#include "link/transfer.h"
#include "link/uart.h"
#include "platform/sim/sim_control.h"
#include "sim/pager_peer.h"
#include "state/state_file.h"

#include <cstring>

inline void resetGlobals() {
    simReset();
    simPlugPagers();
    resetImageToDefault();
    serialSettings = kDefaultSerialSettings;
    editorState = {0, 0, 0};
    std::memset(ReadBuffer, 0, sizeof ReadBuffer);
    byteTimeCount = 0;
    forgetStateFile();
}
