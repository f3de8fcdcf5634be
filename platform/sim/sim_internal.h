// Pieces of the simulated platform that only its own files share.
#pragma once

void simClockReset();   // virtual time 0, wall clock at the start date and time
void simConsoleReset(); // empty key queue, counters 0, blank screen
void simPortsReset();   // both lines connected, empty, with no peer
void simPortInfoReset(); // no device path chosen
