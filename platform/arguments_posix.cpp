// The command line on a POSIX system: the bytes as the program got them.
#include "platform/arguments.h"

void platformArguments(int *, char ***) {}
