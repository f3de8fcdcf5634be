// Program-start conditions of the link room, for runs that start the program over in one
// process (the tests).
#pragma once

// Default settings, not calibrated, no fault, nothing read or written, status on the screen.
void linkReset();
