// Paths on Windows. A path is looked up as the file layer does (UTF-8, else the program's
// code page); what is handed back is in the code page, as the system's messages are.
#include "platform/path.h"

#include <cerrno>
#include <windows.h>

#include "platform/win/file_win.h"

namespace {

constexpr int kWidePathChars = 32768; // the longest path the wide calls take

bool exists(const char *path) {
    static wchar_t wide[kWidePathChars];
    return winWidePath(path, wide, kWidePathChars) &&
           GetFileAttributesW(wide) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

bool pathExists(const char *path) {
    return exists(path);
}

// Only made absolute: opening the path to follow its links would open a COM port.
int pathResolve(const char *path, char *resolved, int size) {
    if (!exists(path)) return ENOENT;
    DWORD n = GetFullPathNameA(path, static_cast<DWORD>(size), resolved, nullptr);
    if (n == 0 || n >= static_cast<DWORD>(size)) return ENAMETOOLONG;
    return 0;
}

bool pathWorkingDirectory(char *dir, int size) {
    DWORD n = GetCurrentDirectoryA(static_cast<DWORD>(size), dir);
    return n != 0 && n < static_cast<DWORD>(size);
}
