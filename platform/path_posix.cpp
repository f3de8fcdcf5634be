// Paths on a POSIX system.
#include "platform/path.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

bool pathExists(const char *path) {
    return access(path, F_OK) == 0;
}

int pathResolve(const char *path, char *resolved, int size) {
    char full[PATH_MAX];
    if (realpath(path, full) == nullptr) return errno;
    snprintf(resolved, static_cast<size_t>(size), "%s", full);
    return 0;
}

bool pathWorkingDirectory(char *dir, int size) {
    return getcwd(dir, static_cast<size_t>(size)) != nullptr;
}
