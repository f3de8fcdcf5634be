// The standard streams on Windows: the CRT's descriptors, in binary mode for bytes, the
// console behind standard error, and its output code page.
#include "platform/standard_streams.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "platform/win/standard_streams_win.h"

namespace {

// The console's output code page before streamUseUtf8Console, 0 while it is not changed;
// the restore may come from the control handler's thread.
std::atomic<UINT> userOutputCodePage{0};

void restoreAtExit() {
    winConsoleCodePageRestore();
}

// Without a handler of the program's own (kq57-state), a control event ends the process
// without the exit's handlers: the code page goes back first. Programs that have one end
// through it (signals_win.cpp), which gives it back as well.
BOOL WINAPI restoreAtControlEvent(DWORD) {
    winConsoleCodePageRestore();
    return FALSE; // on to the next handler, which ends the program
}

} // namespace

void winConsoleCodePageRestore() {
    UINT user = userOutputCodePage.exchange(0);
    if (user != 0) SetConsoleOutputCP(user);
}

// The rooms above write UTF-8 (names of files, the working directory); the console would show
// it in its OEM code page (437 or 850) otherwise. A stream on the console goes in binary mode
// besides: in text mode the C library may take the bytes as characters of its locale and
// write those (Wine's does), and the console ends a line at LF as at CR LF.
void streamUseUtf8Console() {
    UINT user = GetConsoleOutputCP();
    if (user == 0) return; // no console
    for (FILE *stream : {stdout, stderr}) {
        DWORD mode;
        HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
        if (GetConsoleMode(handle, &mode)) _setmode(_fileno(stream), _O_BINARY);
    }
    if (user == CP_UTF8 || !SetConsoleOutputCP(CP_UTF8)) return;
    userOutputCodePage.store(user);
    SetConsoleCtrlHandler(restoreAtControlEvent, TRUE);
    atexit(restoreAtExit);
}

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
