// Profile files: the text in and out, through the platform's atomic file creation.
#include "profile/profile_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "platform/file.h"
#include "profile/profile.h"

namespace {

constexpr int kProfileMaxFile = 4 * kProfileMaxText;

bool isStandard(const char *path) {
    return strcmp(path, "-") == 0;
}

int readStandardInput(uint8_t *buffer, int capacity) {
    int total = 0;
    while (total < capacity) {
        ssize_t n = read(0, buffer + total, static_cast<size_t>(capacity - total));
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        total += static_cast<int>(n);
    }
    return total;
}

int readWhole(const char *path, uint8_t *buffer, int capacity) {
    return isStandard(path) ? readStandardInput(buffer, capacity)
                            : fileReadPrefix(path, buffer, capacity);
}

const char *shownPath(const char *path) {
    return isStandard(path) ? "(standard input)" : path;
}

} // namespace

bool loadProfile(const char *path, uint8_t *image, char *message) {
    static uint8_t text[kProfileMaxFile + 1];
    int n = readWhole(path, text, kProfileMaxFile + 1);
    if (n < 0) {
        snprintf(message, kProfileMessageSize, "%s: cannot be read (missing, or not a file)",
                 shownPath(path));
        return false;
    }
    if (n > kProfileMaxFile) {
        snprintf(message, kProfileMessageSize, "%s: larger than %d bytes; not a profile",
                 shownPath(path), kProfileMaxFile);
        return false;
    }
    ProfileError error;
    if (parseProfile(reinterpret_cast<const char *>(text), n, image, &error)) return true;
    if (error.line > 0)
        snprintf(message, kProfileMessageSize, "%s:%d: %s", shownPath(path), error.line,
                 error.text);
    else
        snprintf(message, kProfileMessageSize, "%s: %s", shownPath(path), error.text);
    return false;
}

bool saveProfile(const char *path, const uint8_t *image, char *message) {
    static char text[kProfileMaxText];
    int n = formatProfile(image, text, kProfileMaxText);
    if (n < 0) {
        snprintf(message, kProfileMessageSize, "%s: profile text too long", path);
        return false;
    }
    if (isStandard(path)) {
        if (fwrite(text, 1, static_cast<size_t>(n), stdout) != static_cast<size_t>(n) ||
            fflush(stdout) != 0) {
            snprintf(message, kProfileMessageSize, "standard output: %s", strerror(errno));
            return false;
        }
        return true;
    }
    if (fileCreatePrivate(path, reinterpret_cast<const uint8_t *>(text), n) != 0) {
        snprintf(message, kProfileMessageSize,
                 "%s: cannot be written (directory missing or not writable, or not a file)", path);
        return false;
    }
    return true;
}

bool looksLikeProfile(const char *path) {
    uint8_t start[sizeof kProfileHeader - 1];
    int n = fileReadPrefix(path, start, static_cast<int>(sizeof start));
    return n == static_cast<int>(sizeof start) && memcmp(start, kProfileHeader, sizeof start) == 0;
}
