// The real COM ports (port_real.cpp) beyond the platform's port calls.
#pragma once

// Program-start conditions of the real line, for tests that open ports many times in one
// process: both devices given back, no trace hooks, no device path chosen, the real /sys.
void realLineReset();
