// Simulated COM ports: for now a silent line (LSR says THR empty, nothing ever arrives).
#include "platform/port.h"
#include "platform/sim/sim_control.h"

#include "sim/pager_model.h"

namespace {
PagerModel simPagers[2];
uint8_t simMcr[2];
SimLineByte simLog[2][1];
int portIndex(uint16_t address) { return (address & 0xFF00) == 0x2F00 ? 1 : 0; }
} // namespace

uint8_t portIn(uint16_t address) {
    if ((address & 7) == 5) return 0x60;
    return 0;
}

void portOut(uint16_t address, uint8_t value) {
    if ((address & 7) == 4) simMcr[portIndex(address)] = value;
}

void portIdle(uint16_t) {}
void portsRelease() {}

void simPortsReset() {
    simMcr[0] = simMcr[1] = 0;
}

PagerModel* simPager(int port) { return &simPagers[port == 2 ? 1 : 0]; }
void simSetLineConnected(int, bool) {}
int simLineLog(int port, const SimLineByte** bytes) {
    *bytes = simLog[port == 2 ? 1 : 0];
    return 0;
}
uint8_t simModemLines(int port) { return simMcr[port == 2 ? 1 : 0]; }
