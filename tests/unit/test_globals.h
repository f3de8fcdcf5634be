// Program-start conditions for every unit test: each room's globals at their start values,
// the simulated platform reset with the in-process pager plugged into both lines. The order
// is that of the globals table in ARCHITECTURE.md.
#pragma once

#include "app/editor.h"
#include "image/image.h"
#include "link/reset.h"
#include "peer/pager_peer.h"
#include "platform/file.h"
#include "platform/sim/sim_control.h"
#include "state/state_file.h"

inline void resetGlobals() {
    imageReset();
    linkReset();
    stateReset();
    appReset();
    fileReset();
    simReset(); // the screen buffer too
    simPlugPagers();
}
