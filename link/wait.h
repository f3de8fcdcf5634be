// The program's own waits. Each first brings the terminal up to date, so that what the wait
// is for (a status message, the revealed passwords, a transfer's progress) is on the screen
// for all of it; besides these, only the console's key calls (conKeyWaiting, conReadKey,
// conWaitKey) and conBell show the screen. A timed wait also tells the serial ports how long
// the program will be away from them.
#pragma once
#include <cstdint>

void waitSeconds(int seconds);    // the message pauses; keys pressed meanwhile stay queued
void waitMicros(uint64_t micros); // the line's pauses
void waitForUart(uint16_t base);  // one pass of a busy poll on the UART at base (portIdle)
