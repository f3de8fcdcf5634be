// Waitable timers for the waits that must end on time: a wait's own time-out (and Sleep) keep
// to the system's timer period, up to 15.6 ms, longer than a byte at the line's speed.
#pragma once
#include <windows.h>

// A new high-resolution waitable timer where the system has them (Windows 10 1803), else an
// ordinary one; nullptr when none can be made. Each user keeps its own.
HANDLE winMakeWaitTimer();
