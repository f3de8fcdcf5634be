// What the system's error codes mean for a COM port, as one table: why an opening failed,
// and whether a failed read, write or wait means the link is lost.
#include "platform/win/serial_win.h"

#include <cstdio>

namespace {

// Not named by every SDK's headers.
constexpr DWORD kErrorNoSuchDevice = 433; // ERROR_NO_SUCH_DEVICE

struct ErrorMeaning {
    DWORD error;
    SerialProblem atOpening;
    SerialLoss inUse;
};

// A COM port is opened exclusively: another program that has it open makes the opening fail
// with ERROR_ACCESS_DENIED, so that is "in use", not a permission the user could be given.
// A pulled USB adapter fails what is under way with one of the device errors, depending on
// the driver; an I/O aborted by a line error (a driver that ignores fAbortOnError) leaves a
// device that still answers.
const ErrorMeaning kMeanings[] = {
    {ERROR_FILE_NOT_FOUND, SerialProblemNotFound, SerialLost},
    {ERROR_PATH_NOT_FOUND, SerialProblemNotFound, SerialLost},
    {ERROR_INVALID_NAME, SerialProblemNotFound, SerialLost},
    {ERROR_BAD_UNIT, SerialProblemNotFound, SerialLost},
    {ERROR_DEV_NOT_EXIST, SerialProblemNotFound, SerialLost},
    {ERROR_DEVICE_NOT_CONNECTED, SerialProblemNotFound, SerialLost},
    {kErrorNoSuchDevice, SerialProblemNotFound, SerialLost},
    {ERROR_DEVICE_REMOVED, SerialProblemNotFound, SerialLost},
    {ERROR_ACCESS_DENIED, SerialProblemBusy, SerialLost},
    {ERROR_SHARING_VIOLATION, SerialProblemBusy, SerialLost},
    {ERROR_BUSY, SerialProblemBusy, SerialLost},
    {ERROR_BAD_COMMAND, SerialProblemGone, SerialLost},
    {ERROR_GEN_FAILURE, SerialProblemGone, SerialLost},
    {ERROR_NOT_READY, SerialProblemGone, SerialLost},
    {ERROR_INVALID_HANDLE, SerialProblemGone, SerialLost},
    {ERROR_OPERATION_ABORTED, SerialProblemGone, SerialLostUnlessAnswers},
};

const ErrorMeaning *meaningOf(DWORD error) {
    for (const ErrorMeaning &m : kMeanings)
        if (m.error == error) return &m;
    return nullptr;
}

} // namespace

SerialProblem serialProblemForError(DWORD error) {
    const ErrorMeaning *m = meaningOf(error);
    return m ? m->atOpening : SerialProblemOther;
}

// Any other failure of a device that was working is taken for a lost device, as on Linux:
// carrying on would only fail again, silently.
SerialLoss serialLossForError(DWORD error) {
    const ErrorMeaning *m = meaningOf(error);
    return m ? m->inUse : SerialLost;
}

void serialErrorText(DWORD error, char *text, int size) {
    if (size <= 0) return;
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             error, MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT), text,
                             static_cast<DWORD>(size), nullptr);
    if (n == 0)
        n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           error, 0, text, static_cast<DWORD>(size), nullptr);
    if (n == 0) {
        snprintf(text, static_cast<size_t>(size), "system error %lu", error);
        return;
    }
    while (n > 0 &&
           (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' ' || text[n - 1] == '.'))
        n--;
    text[n] = '\0';
    // The system's texts start with a capital ("The device is not ready"); ours do not.
    if (text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
}

void serialRefusalText(int error, char *text, int size) {
    serialErrorText(static_cast<DWORD>(error), text, size);
}
