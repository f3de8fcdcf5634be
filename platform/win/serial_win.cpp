// A Windows COM port: exclusive, raw, overlapped; every failure turned into a closed device
// with a reason the user can act on.
#include "platform/win/serial_win.h"

#include "platform/clock.h"
#include "platform/win/file_win.h"
#include "platform/win/wait_timer_win.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr uint8_t kModemDtr = 0x01;
constexpr uint8_t kModemRts = 0x02;
constexpr char kDevicePrefix[] = "\\\\.\\"; // \\.\ before a device name
constexpr int kDevicePrefixLength = 4;
constexpr DWORD kQueueBytes = 4096;  // the driver's own buffers, asked for
constexpr DWORD kCancelMillis = 100; // at most, for a cancelled read to be over

const char *entryName(int port) {
    return port == 2 ? "COM2" : "COM1";
}
const char *defaultDevice(int port) {
    return port == 2 ? "\\\\.\\COM2" : "\\\\.\\COM1";
}

char chosenPath[2][kSerialPathSize];
char givenPath[2][kSerialPathSize]; // the same as the user gave it (COM7), for the messages

void copyText(char *to, const char *from, int size) {
    int i = 0;
    for (; i < size - 1 && from[i] != '\0'; i++) to[i] = from[i];
    to[i] = '\0';
}

bool isComName(const char *name) {
    if (_strnicmp(name, "COM", 3) != 0 || name[3] < '1' || name[3] > '9') return false;
    for (const char *p = name + 4; *p != '\0'; p++)
        if (*p < '0' || *p > '9') return false;
    return true;
}

// The name CreateFile takes for what the user gave: COM10 and above only work as \\.\COM10.
void deviceNameFor(const char *given, char *name, int size) {
    if (isComName(given))
        snprintf(name, static_cast<size_t>(size), "%s%s", kDevicePrefix, given);
    else
        copyText(name, given, size);
}

void releaseClaim(SerialDevice *d) {
    HANDLE claim = d->claim;
    d->claim = nullptr;
    if (claim) CloseHandle(claim);
}

// Claims the device for this process by a named object beside the share mode, which Wine
// does not keep for devices: another kq57 that has claimed it has the port. false: it has.
bool claim(SerialDevice *d, const char *path) {
    wchar_t name[kSerialPathSize + 16] = L"Local\\kq57-port-";
    size_t n = wcslen(name);
    for (const char *p = path; *p != '\0' && n + 1 < kSerialPathSize + 16; p++, n++) {
        char c = *p >= 'a' && *p <= 'z' ? static_cast<char>(*p - 'a' + 'A') : *p;
        name[n] = c == '\\' ? L'_' : static_cast<wchar_t>(static_cast<unsigned char>(c));
    }
    name[n] = L'\0';
    d->claim = CreateMutexW(nullptr, FALSE, name);
    if (d->claim != nullptr && GetLastError() != ERROR_ALREADY_EXISTS) return true;
    releaseClaim(d);
    return false;
}

int fail(SerialDevice *d, HANDLE h, SerialProblem problem, DWORD error) {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    releaseClaim(d);
    d->problem = problem;
    d->problemError = error;
    return kSerialFailed;
}

void gone(SerialDevice *d) {
    serialClose(d);
    d->problem = SerialProblemGone;
    d->problemError = 0;
}

// A read, write or wait failed with error: whether the device is lost (and now closed).
bool lostOn(SerialDevice *d, DWORD error) {
    SerialLoss loss = serialLossForError(error);
    HANDLE h = d->h;
    if (loss == SerialLostUnlessAnswers && h != INVALID_HANDLE_VALUE) {
        DWORD errors;
        COMSTAT status;
        if (ClearCommError(h, &errors, &status)) loss = SerialNotLost;
    }
    if (loss == SerialNotLost) return false;
    gone(d);
    return true;
}

bool applyDcb(SerialDevice *d) {
    HANDLE h = d->h;
    return h != INVALID_HANDLE_VALUE && SetCommState(h, &d->current);
}

// The result of an overlapped operation that has completed: its byte count, or the error.
bool finished(HANDLE h, OVERLAPPED *o, DWORD *count, DWORD *error) {
    if (GetOverlappedResult(h, o, count, FALSE)) return true;
    *error = GetLastError();
    return false;
}

} // namespace

void serialComName(const char *path, char *name, int size) {
    const char *p =
        strncmp(path, kDevicePrefix, kDevicePrefixLength) == 0 ? path + kDevicePrefixLength : path;
    copyText(name, isComName(p) ? p : "", size);
    for (char *c = name; *c != '\0' && c < name + 3; c++)
        if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
}

const char *serialDevicePath(int port) {
    const char *chosen = chosenPath[port == 2 ? 1 : 0];
    return chosen[0] != '\0' ? chosen : defaultDevice(port);
}

void serialUseDevicePath(int port, const char *path) {
    char name[kSerialPathSize];
    deviceNameFor(path, name, sizeof name);
    copyText(chosenPath[port == 2 ? 1 : 0], path[0] != '\0' ? name : "", kSerialPathSize);
    copyText(givenPath[port == 2 ? 1 : 0], path, kSerialPathSize);
}

void serialInit(SerialDevice *d, int port) {
    memset(d, 0, sizeof *d);
    d->port = port;
    d->h = INVALID_HANDLE_VALUE;
    // Manual reset, as overlapped waits on a COM port want it; the reads and writes are
    // asked for their result, never waited on through an event of their own.
    d->watch.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    d->read.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

int serialOpen(SerialDevice *d) {
    const char *path = serialDevicePath(d->port);
    if (d->h != INVALID_HANDLE_VALUE) {
        if (strcmp(d->openedPath, path) == 0) return kSerialOk;
        serialClose(d); // kq57-prog chose another device
    }
    copyText(d->shownPath, path, kSerialPathSize);
    copyText(d->openedPath, path, kSerialPathSize);

    wchar_t wide[kSerialPathSize];
    if (!winWidePath(path, wide, kSerialPathSize))
        return fail(d, INVALID_HANDLE_VALUE, SerialProblemNotFound, ERROR_INVALID_NAME);
    if (!claim(d, path))
        return fail(d, INVALID_HANDLE_VALUE, SerialProblemBusy, ERROR_ACCESS_DENIED);
    // No sharing: nobody else may use the port while the pager is programmed over it.
    HANDLE h = CreateFileW(wide, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OVERLAPPED, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        return fail(d, h, serialProblemForError(error), error);
    }
    // Wine opens a port whose mapping leads nowhere, as a handle of no known type: there is
    // no device behind the name.
    DWORD type = GetFileType(h);
    if (type == FILE_TYPE_UNKNOWN) return fail(d, h, SerialProblemNotFound, ERROR_FILE_NOT_FOUND);
    if (type != FILE_TYPE_CHAR) return fail(d, h, SerialProblemNotTerminal, 0);
    d->saved.DCBlength = sizeof d->saved;
    if (!GetCommState(h, &d->saved) || !GetCommTimeouts(h, &d->savedTimeouts))
        return fail(d, h, SerialProblemNotTerminal, GetLastError());
    SetupComm(h, kQueueBytes, kQueueBytes);
    PurgeComm(h, PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR);

    // No time-outs: the watch's read waits for its byte, and the other reads ask only for
    // what the driver holds, which they get at once. Writes never time out.
    COMMTIMEOUTS timeouts = {0, 0, 0, 0, 0};
    d->current = d->saved;
    d->modemLines = kModemDtr | kModemRts; // as an opened port on Linux has them
    serialRawDcb(&d->current, d->modemLines);
    if (!SetCommTimeouts(h, &timeouts) || !SetCommState(h, &d->current)) {
        DWORD error = GetLastError();
        SetCommState(h, &d->saved);
        SetCommTimeouts(h, &d->savedTimeouts);
        return fail(d, h, SerialProblemOther, error);
    }
    d->watchArmed = false;
    d->nextWrite = 0;
    for (OVERLAPPED &w : d->writes) memset(&w, 0, sizeof w);
    d->problem = SerialProblemNone;
    d->problemError = 0;
    d->breakOn = false;
    d->opens++;
    d->h = h; // last: the control handler's thread sees either no device or a complete one
    return kSerialOk;
}

void serialClose(SerialDevice *d) {
    HANDLE h = d->h;
    if (h == INVALID_HANDLE_VALUE) return;
    d->h = INVALID_HANDLE_VALUE;
    if (d->breakOn) ClearCommBreak(h); // the line is not left held low
    d->breakOn = false;
    // Unsent bytes would hold the close up; the watch and the writes end with the handle.
    PurgeComm(h, PURGE_TXABORT | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_RXCLEAR);
    SetCommState(h, &d->saved);
    SetCommTimeouts(h, &d->savedTimeouts);
    // Every thread's reads and writes on the port: the console's control handler closes it
    // while the program's own thread may have its watch pending. The watch's record is used
    // again at the next opening; its cancelled read is given a moment to be over.
    CancelIoEx(h, nullptr);
    if (d->watchArmed) WaitForSingleObject(d->watch.hEvent, kCancelMillis);
    d->watchArmed = false;
    CloseHandle(h);
    releaseClaim(d);
}

void serialSetFormat(SerialDevice *d, uint16_t divisor, uint8_t lcr) {
    if (d->h == INVALID_HANDLE_VALUE) return;
    serialFormatDcb(&d->current, divisor, lcr);
    applyDcb(d);
}

void serialSetModemLines(SerialDevice *d, uint8_t lines) {
    HANDLE h = d->h;
    if (h == INVALID_HANDLE_VALUE) return;
    d->modemLines = lines & (kModemDtr | kModemRts);
    serialRawDcb(&d->current, d->modemLines); // the next format keeps them
    EscapeCommFunction(h, lines & kModemDtr ? SETDTR : CLRDTR);
    EscapeCommFunction(h, lines & kModemRts ? SETRTS : CLRRTS);
}

int serialSetBreak(SerialDevice *d, bool on) {
    HANDLE h = d->h;
    if (h == INVALID_HANDLE_VALUE) return kSerialOk;
    d->breakOn = on;
    BOOL done = on ? SetCommBreak(h) : ClearCommBreak(h);
    return done ? kSerialOk : -static_cast<int>(GetLastError());
}

int serialReadBackBitsPerSecond(SerialDevice *d, uint16_t divisor) {
    HANDLE h = d->h;
    if (h == INVALID_HANDLE_VALUE) return 0;
    DCB asked = d->current;
    asked.BaudRate = serialBitsPerSecondFor(divisor);
    DCB back;
    back.DCBlength = sizeof back;
    bool told = SetCommState(h, &asked) && GetCommState(h, &back);
    applyDcb(d);
    return told ? static_cast<int>(back.BaudRate) : 0;
}

void serialWrite(SerialDevice *d, uint8_t byte) {
    HANDLE h = d->h;
    if (h == INVALID_HANDLE_VALUE) return;
    int slot = d->nextWrite;
    OVERLAPPED *o = &d->writes[slot];
    DWORD count, error;
    if (o->Internal != 0) {
        // The slot's last byte: still with the driver (a full queue drops the new byte, as a
        // line would), or done, perhaps with the error of a device that went away.
        if (!HasOverlappedIoCompleted(o)) return;
        if (!finished(h, o, &count, &error) && lostOn(d, error)) return;
    }
    memset(o, 0, sizeof *o);
    d->writeBytes[slot] = byte;
    d->nextWrite = (slot + 1) % kSerialWriteSlots;
    if (WriteFile(h, &d->writeBytes[slot], 1, nullptr, o)) return;
    error = GetLastError();
    if (error != ERROR_IO_PENDING) lostOn(d, error);
}

namespace {

// Starts a read into target of up to count bytes; whether it is under way or done (false:
// the device is gone).
bool startRead(SerialDevice *d, HANDLE h, OVERLAPPED *o, uint8_t *target, DWORD count) {
    HANDLE event = o->hEvent;
    memset(o, 0, sizeof *o);
    o->hEvent = event;
    if (ReadFile(h, target, count, nullptr, o)) return true;
    DWORD error = GetLastError();
    return error == ERROR_IO_PENDING || !lostOn(d, error);
}

// Takes the watch's byte when its read is done: 1 or 0 bytes into byte, or kSerialGone.
int takeWatch(SerialDevice *d, HANDLE h, uint8_t *byte) {
    if (!d->watchArmed || !HasOverlappedIoCompleted(&d->watch)) return 0;
    d->watchArmed = false;
    DWORD count = 0, error;
    if (!finished(h, &d->watch, &count, &error)) return lostOn(d, error) ? kSerialGone : 0;
    if (count == 1) *byte = d->watchByte;
    return static_cast<int>(count);
}

bool bytesWaiting(HANDLE h) {
    DWORD errors;
    COMSTAT status;
    return ClearCommError(h, &errors, &status) && status.cbInQue > 0;
}

// Arms the watch when it is not armed and nothing waits in the driver: whether the program
// can wait now (false: a byte is there, or the device is gone).
bool armWatch(SerialDevice *d, HANDLE h) {
    if (d->watchArmed) return !HasOverlappedIoCompleted(&d->watch);
    if (bytesWaiting(h)) return false;
    if (!startRead(d, h, &d->watch, &d->watchByte, 1)) return false;
    d->watchArmed = true;
    return !HasOverlappedIoCompleted(&d->watch);
}

// The wait's own timer (the clock's sleep has another).
HANDLE waitTimer() {
    static HANDLE timer = winMakeWaitTimer();
    return timer;
}

} // namespace

int serialRead(SerialDevice *d, uint8_t *bytes, int max) {
    HANDLE h = d->h;
    if (h == INVALID_HANDLE_VALUE) return kSerialGone;
    if (max <= 0) return 0;
    // A pending watch takes the next byte to come: nothing can be waiting before it.
    if (d->watchArmed && !HasOverlappedIoCompleted(&d->watch)) return 0;
    int n = takeWatch(d, h, bytes);
    if (n == kSerialGone) return kSerialGone;
    // Only what the driver holds is asked for, so that the read completes at once.
    DWORD errors;
    COMSTAT status;
    if (!ClearCommError(h, &errors, &status)) return lostOn(d, GetLastError()) ? kSerialGone : n;
    DWORD room = static_cast<DWORD>(max - n);
    DWORD wanted = status.cbInQue < room ? status.cbInQue : room;
    if (wanted == 0) return n;
    DWORD count = 0;
    if (!startRead(d, h, &d->read, bytes + n, wanted)) return kSerialGone;
    if (!GetOverlappedResult(h, &d->read, &count, TRUE))
        return lostOn(d, GetLastError()) ? kSerialGone : n;
    return n + static_cast<int>(count);
}

void serialWait(SerialDevice *d, uint64_t deadlineMicros, bool watch) {
    uint64_t now = clockMicros();
    if (deadlineMicros <= now) return;
    HANDLE h = d->h;
    if (!watch || h == INVALID_HANDLE_VALUE) {
        clockSleepMicros(deadlineMicros - now);
        return;
    }
    if (!armWatch(d, h)) return;
    uint64_t wait = deadlineMicros - now;
    HANDLE timer = waitTimer();
    LARGE_INTEGER due;
    due.QuadPart = -static_cast<LONGLONG>(wait * 10); // relative, in 100 ns
    if (timer && SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
        HANDLE both[2] = {d->watch.hEvent, timer};
        WaitForMultipleObjects(2, both, FALSE, INFINITE);
        CancelWaitableTimer(timer);
        return;
    }
    WaitForSingleObject(d->watch.hEvent, static_cast<DWORD>((wait + 999) / 1000));
}

HANDLE serialWatchHandle(SerialDevice *d) {
    HANDLE h = d->h;
    // A watch that is done stays signalled until the port reads: no handle then, so that a
    // wait which does not read the port cannot spin on it.
    if (h == INVALID_HANDLE_VALUE || !armWatch(d, h)) return nullptr;
    return d->watch.hEvent;
}

SerialDeviceSource serialDeviceSource(int port, char *shown, int size) {
    copyText(shown, serialDevicePath(port), size);
    return chosenPath[port == 2 ? 1 : 0][0] != '\0' ? SerialSourceChosen : SerialSourceSystemName;
}

const char *serialEntryName(int port) {
    return entryName(port);
}

const char *serialPortName(int port) {
    const char *given = givenPath[port == 2 ? 1 : 0];
    return given[0] != '\0' ? given : entryName(port);
}

bool serialProblemText(const SerialDevice *d, char *text, int size, ReasonForm form) {
    if (size <= 0) return d->problem != SerialProblemNone;
    text[0] = '\0';
    char reason[160];
    switch (d->problem) {
    case SerialProblemNone: return false;
    case SerialProblemNotFound: copyText(reason, "not found", sizeof reason); break;
    case SerialProblemPermission: copyText(reason, "permission denied", sizeof reason); break;
    case SerialProblemBusy: copyText(reason, "is in use by another program", sizeof reason); break;
    case SerialProblemNotTerminal:
    case SerialProblemOwnTerminal: copyText(reason, "is not a serial device", sizeof reason); break;
    case SerialProblemGone: copyText(reason, "disconnected", sizeof reason); break;
    case SerialProblemOther: serialErrorText(d->problemError, reason, sizeof reason); break;
    }
    size_t n = static_cast<size_t>(size);
    const char *port = entryName(d->port);
    if (form == ReasonFull) {
        snprintf(text, n, "%s (%s): %s", port, d->shownPath, reason);
        return true;
    }
    // Short: the system's reason only where it fits behind the port ("COM1: "), the device by
    // its name after the last backslash (\\.\COM7 is COM7), the port alone where that does
    // not fit or adds nothing.
    int room = kShortReasonColumns - static_cast<int>(strlen(port)) - 2;
    if (static_cast<int>(strlen(reason)) > room)
        snprintf(reason, sizeof reason, "cannot be used (error %lu)", d->problemError);
    const char *slash = strrchr(d->shownPath, '\\');
    const char *name = slash != nullptr ? slash + 1 : d->shownPath;
    int length = snprintf(text, n, "%s (%s): %s", port, name, reason);
    if (strcmp(name, port) == 0 || name[0] == '\0' || length > kShortReasonColumns)
        snprintf(text, n, "%s: %s", port, reason);
    return true;
}

bool serialIsOpen(const SerialDevice *d) {
    return d->h != INVALID_HANDLE_VALUE;
}

unsigned serialOpenings(const SerialDevice *d) {
    return d->opens;
}
