// What the console's waits need from the COM ports: one handle that is signalled when a byte
// may have come in on an open port, so that a wait for a key also ends for the line.
#pragma once
#include <windows.h>

// The handle to wait on beside the console's input, or NULL when no port is open (or the
// ports have none). Stays valid until the port closes; a wait only reads it.
HANDLE winPortWaitHandle();
