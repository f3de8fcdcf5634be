// Program-start conditions for a simulated run.
#include "platform/sim/sim_control.h"
#include "platform/sim/sim_internal.h"

void simReset() {
    simClockReset();
    simConsoleReset();
    simPortsReset();
    simPortInfoReset();
    simSetPauseObserver(nullptr, nullptr);
}
