// The standard streams on Windows: the CRT's descriptors, in binary mode for bytes, and the
// console behind standard error.
#include "platform/standard_streams.h"

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

int streamReadStandardInput(uint8_t *buffer, int capacity) {
    _setmode(_fileno(stdin), _O_BINARY); // a profile's bytes as they are, CR LF included
    int total = 0;
    while (total < capacity) {
        int n = _read(_fileno(stdin), buffer + total, static_cast<unsigned>(capacity - total));
        if (n == 0) break;
        if (n < 0) return -1;
        total += n;
    }
    return total;
}

// A console, not merely a character device: the NUL device is one too.
bool streamErrorIsTerminal() {
    DWORD mode;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

// A console has no background jobs.
bool streamErrorInForeground() {
    return true;
}

FILE *streamFromDescriptor(int fd, const char *mode) {
    FILE *stream = _fdopen(fd, mode);
    if (stream == nullptr) {
        int error = errno;
        _close(fd);
        errno = error;
    }
    return stream;
}
