// The trace's descriptor on POSIX: O_NONBLOCK, so that a full pipe gives EAGAIN at once.
#include "platform/trace_log.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

bool traceLogDontWait(int fd) {
    int flags = fcntl(fd, F_GETFL);
    return flags != -1 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

int traceLogWriteSome(int fd, const char *bytes, int count) {
    ssize_t n = write(fd, bytes, static_cast<size_t>(count));
    if (n >= 0) return static_cast<int>(n);
    return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
}

int traceLogClose(int fd) {
    return close(fd);
}
