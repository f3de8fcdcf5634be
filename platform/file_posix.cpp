// Small binary files on POSIX: read whole, replace by temporary file + fsync + rename.
#include "platform/file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool copyPath(char *out, const char *in) {
    size_t n = strlen(in);
    if (n + 1 > PATH_MAX) return false;
    memcpy(out, in, n + 1);
    return true;
}

// The directory part of path ("." when there is none).
void directoryOf(const char *path, char *dir) {
    const char *slash = strrchr(path, '/');
    if (slash == nullptr) {
        strcpy(dir, ".");
    } else if (slash == path) {
        strcpy(dir, "/");
    } else {
        size_t n = static_cast<size_t>(slash - path);
        memcpy(dir, path, n);
        dir[n] = '\0';
    }
}

bool hasWriteBit(const struct stat &st) {
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

// Write permission in the sense the user sees: what the kernel allows, and (since root
// passes every kernel check) no file or directory whose write bits are all cleared.
bool directoryWritable(const char *dir) {
    struct stat st;
    if (stat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    return hasWriteBit(st) && access(dir, W_OK) == 0;
}

bool writeAll(int fd, const uint8_t *bytes, int length) {
    int done = 0;
    while (done < length) {
        ssize_t n = write(fd, bytes + done, static_cast<size_t>(length - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<int>(n);
    }
    return true;
}

int readAll(int fd, uint8_t *buffer, int capacity) {
    int done = 0;
    while (done < capacity) {
        ssize_t n = read(fd, buffer + done, static_cast<size_t>(capacity - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += static_cast<int>(n);
    }
    return done;
}

bool syncDirectory(const char *dir) {
    int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    // Some file systems cannot sync a directory; the rename itself has happened.
    bool ok = fsync(fd) == 0 || errno == EINVAL;
    close(fd);
    return ok;
}

// Writes bytes to a fresh temporary file next to target and moves it into place: over
// target (rename) or, when exclusive, only if target does not exist yet (link). old, when
// given, supplies owner and permissions. On failure the temporary file is removed.
int installFile(const char *target, const uint8_t *bytes, int length, const struct stat *old,
                bool exclusive) {
    char dir[PATH_MAX];
    directoryOf(target, dir);
    if (!directoryWritable(dir)) return -1;

    char temp[PATH_MAX];
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; attempt++) {
        int n = snprintf(temp, sizeof temp, "%s.%ld-%d.tmp", target, static_cast<long>(getpid()),
                         attempt);
        if (n < 0 || n >= static_cast<int>(sizeof temp)) return -1;
        mode_t mode = old != nullptr ? (old->st_mode & 07777) : 0666;
        fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST) return -1;
    }
    if (fd < 0) return -1;

    bool ok = true;
    if (old != nullptr) {
        // The owner can only be kept where we may set it; the mode always (umask aside).
        int chowned = fchown(fd, old->st_uid, old->st_gid);
        (void)chowned;
        ok = fchmod(fd, old->st_mode & 07777) == 0;
    }
    ok = ok && writeAll(fd, bytes, length);
    ok = ok && fsync(fd) == 0;
    if (close(fd) != 0) ok = false;
    if (ok) {
        if (exclusive) {
            ok = link(temp, target) == 0;
            int linkError = errno;
            unlink(temp);
            if (!ok) return linkError == EEXIST ? 1 : -1;
        } else {
            ok = rename(temp, target) == 0;
        }
    }
    if (!ok) {
        unlink(temp);
        return -1;
    }
    return syncDirectory(dir) ? 0 : -1;
}

} // namespace

int fileReadPrefix(const char *path, uint8_t *buffer, int capacity) {
    // Non-blocking, so that a FIFO or a device put in the file's place cannot hang the open.
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st;
    int n = -1;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) n = readAll(fd, buffer, capacity);
    close(fd);
    return n;
}

int filePatch(const char *path, int length, int offset, const uint8_t *bytes, int count) {
    if (length < 0 || length > kFileMaxPatchBytes || offset < 0 || count < 0 ||
        offset + count > length)
        return -1;
    char target[PATH_MAX];
    if (realpath(path, target) == nullptr) return -1; // missing, or a dangling symlink

    // Opened for update as a plain in-place write would be: fails for a directory, a
    // missing file or one we may not write.
    int fd = open(target, O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st;
    uint8_t contents[kFileMaxPatchBytes];
    int n = -1;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && hasWriteBit(st) &&
        st.st_size <= kFileMaxPatchBytes)
        n = readAll(fd, contents, kFileMaxPatchBytes);
    close(fd);
    if (n < 0) return -1;

    int newLength = n > length ? n : length;
    memset(contents + n, 0, static_cast<size_t>(newLength - n));
    memcpy(contents + offset, bytes, static_cast<size_t>(count));
    return installFile(target, contents, newLength, &st, false);
}

int fileCreate(const char *path, const uint8_t *bytes, int length, bool replace) {
    struct stat lst;
    if (lstat(path, &lst) != 0) {
        if (errno != ENOENT) return -1;
        char target[PATH_MAX];
        if (!copyPath(target, path)) return -1;
        return installFile(target, bytes, length, nullptr, true);
    }
    if (!replace) return 1;

    char target[PATH_MAX];
    struct stat st;
    if (realpath(path, target) != nullptr) {
        if (stat(target, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
        return installFile(target, bytes, length, &st, false);
    }
    // A dangling symlink: the link itself gives way to the new file.
    if (!S_ISLNK(lst.st_mode) || !copyPath(target, path)) return -1;
    return installFile(target, bytes, length, nullptr, false);
}

int fileCreatePrivate(const char *path, const uint8_t *bytes, int length) {
    struct stat owner = {};
    owner.st_mode = S_IRUSR | S_IWUSR;
    owner.st_uid = getuid();
    owner.st_gid = getgid();
    char target[PATH_MAX];
    if (realpath(path, target) != nullptr) {
        struct stat st;
        if (stat(target, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    } else if (errno != ENOENT || !copyPath(target, path)) {
        return -1;
    }
    return installFile(target, bytes, length, &owner, false);
}
