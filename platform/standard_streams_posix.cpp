// The standard streams on a POSIX system.
#include "platform/standard_streams.h"

#include <cerrno>
#include <unistd.h>

int streamReadStandardInput(uint8_t *buffer, int capacity) {
    int total = 0;
    while (total < capacity) {
        ssize_t n = read(STDIN_FILENO, buffer + total, static_cast<size_t>(capacity - total));
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        total += static_cast<int>(n);
    }
    return total;
}

bool streamErrorIsTerminal() {
    return isatty(STDERR_FILENO) != 0;
}

// A background job shares its terminal with the program in the foreground, kq57's form for
// one.
bool streamErrorInForeground() {
    pid_t group = tcgetpgrp(STDERR_FILENO);
    return group < 0 || group == getpgrp();
}

// The terminal takes the bytes as they are: the locale says how it shows them.
void streamUseUtf8Console() {}
