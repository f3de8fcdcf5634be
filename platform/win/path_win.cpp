// Paths on Windows, in the program's code page like its arguments.
#include "platform/path.h"

#include <cerrno>
#include <windows.h>

bool pathExists(const char *path) {
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

int pathResolve(const char *path, char *resolved, int size) {
    HANDLE file = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return ENOENT;
    DWORD n = GetFinalPathNameByHandleA(file, resolved, static_cast<DWORD>(size),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle(file);
    if (n == 0 || n >= static_cast<DWORD>(size)) return ENAMETOOLONG;
    return 0;
}

bool pathWorkingDirectory(char *dir, int size) {
    DWORD n = GetCurrentDirectoryA(static_cast<DWORD>(size), dir);
    return n != 0 && n < static_cast<DWORD>(size);
}
