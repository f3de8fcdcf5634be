// The trace's descriptor on Windows: a pipe is switched to PIPE_NOWAIT, where a write that
// finds it full takes what fits (maybe nothing) at once; a file or a console is written as
// it is. WriteFile on the handle itself, as the C library's _write takes a write of nothing
// for a full disk.
#include "platform/trace_log.h"

#include <cerrno>
#include <io.h>
#include <windows.h>

namespace {

HANDLE handleOf(int fd) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

int errnoOf(DWORD error) {
    switch (error) {
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA: return EPIPE;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    default: return EIO;
    }
}

} // namespace

bool traceLogDontWait(int fd) {
    HANDLE h = handleOf(fd);
    if (h == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return false;
    }
    if (GetFileType(h) != FILE_TYPE_PIPE) return true;
    DWORD mode = PIPE_READMODE_BYTE | PIPE_NOWAIT;
    // A pipe that refuses the mode is still written, as it is.
    SetNamedPipeHandleState(h, &mode, nullptr, nullptr);
    return true;
}

int traceLogWriteSome(int fd, const char *bytes, int count) {
    DWORD written = 0;
    if (WriteFile(handleOf(fd), bytes, static_cast<DWORD>(count), &written, nullptr))
        return static_cast<int>(written);
    errno = errnoOf(GetLastError());
    return -1;
}

int traceLogClose(int fd) {
    return _close(fd);
}
