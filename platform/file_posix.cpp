// Small binary files on POSIX: read whole, replace by temporary file + fsync + rename, or
// update in place where a new file could not take the old one's place unchanged.
#include "platform/file.h"
#include "platform/file_system_error.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int lastError = 0;

// Records why the call fails; returns kFileFailed for the caller to pass on.
int failWith(int error) {
    lastError = error;
    return kFileFailed;
}
int failErrno() {
    return failWith(errno);
}

// installFile could not give the new file the old one's place unchanged (directory not
// writable, or owner and group not kept); the old file is untouched.
constexpr int kNotKept = 2;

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

// Why no new file can be made in dir, or 0. Write permission in the sense the user sees:
// what the kernel allows, and (since root passes every kernel check) no file or directory
// whose write bits are all cleared.
int directoryProblem(const char *dir) {
    struct stat st;
    if (stat(dir, &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    if (!hasWriteBit(st)) return EACCES;
    return access(dir, W_OK) == 0 ? 0 : errno;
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

// The temporary file name of target: TARGET.PID-N.tmp.
bool temporaryName(char *temp, const char *target, long pid, int n) {
    int length = snprintf(temp, PATH_MAX, "%s.%ld-%d.tmp", target, pid, n);
    return length >= 0 && length < PATH_MAX;
}

// The process id in name when it is a temporary file name of the file called base, or 0.
long temporaryOwner(const char *name, const char *base) {
    size_t n = strlen(base);
    if (strncmp(name, base, n) != 0 || name[n] != '.') return 0;
    const char *p = name + n + 1;
    char *end;
    if (*p < '1' || *p > '9') return 0;
    long pid = strtol(p, &end, 10);
    if (pid > INT_MAX || *end != '-' || end[1] < '0' || end[1] > '9') return 0;
    strtol(end + 1, &end, 10);
    return strcmp(end, ".tmp") == 0 ? pid : 0;
}

// Removes the temporary files of target that a killed process left: those of kq57's own
// naming whose process is gone. What cannot be removed stays; the save goes on regardless.
void removeStaleTemporaries(const char *target) {
    char dir[PATH_MAX];
    directoryOf(target, dir);
    const char *slash = strrchr(target, '/');
    const char *base = slash != nullptr ? slash + 1 : target;
    DIR *d = opendir(dir);
    if (d == nullptr) return;
    int dirFd = dirfd(d);
    while (dirent *e = readdir(d)) {
        long pid = temporaryOwner(e->d_name, base);
        if (pid == 0 || pid == static_cast<long>(getpid())) continue;
        if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        struct stat st;
        if (fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            unlinkat(dirFd, e->d_name, 0);
    }
    closedir(d);
}

// A fresh temporary file of target, mode 0600, its name into temp: the descriptor, or -1.
int createTemporary(const char *target, char *temp) {
    for (int attempt = 0; attempt < 100; attempt++) {
        if (!temporaryName(temp, target, static_cast<long>(getpid()), attempt))
            return failWith(ENAMETOOLONG);
        int fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (fd >= 0) return fd;
        if (errno != EEXIST) return failErrno();
    }
    return failWith(EEXIST);
}

mode_t currentUmask() {
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// Writes bytes to a fresh temporary file next to target and moves it into place: over
// target (rename) or, when exclusive, only if target does not exist yet (link). old, when
// given, supplies owner and permissions; with keepOwner a new file that cannot have the old
// one's owner and group is not installed (kNotKept). Returns kFileOk, kFileFailed, kFileExists
// (exclusive and target exists) or kNotKept (also for a directory that is not writable). On failure
// the temporary file is removed. installed, when given, receives the new file's identity.
int installFile(const char *target, const uint8_t *bytes, int length, const struct stat *old,
                bool exclusive, bool keepOwner, struct stat *installed = nullptr) {
    char dir[PATH_MAX];
    directoryOf(target, dir);
    if (int problem = directoryProblem(dir)) {
        lastError = problem; // a missing directory is told from one we may not write
        return kNotKept;
    }
    removeStaleTemporaries(target);

    char temp[PATH_MAX];
    int fd = createTemporary(target, temp);
    if (fd < 0) return kFileFailed;

    bool ok = true;
    if (old != nullptr) {
        // The owner can only be kept where we may set it.
        int chowned = fchown(fd, old->st_uid, old->st_gid);
        (void)chowned;
        struct stat now;
        if (keepOwner &&
            (fstat(fd, &now) != 0 || now.st_uid != old->st_uid || now.st_gid != old->st_gid)) {
            close(fd);
            unlink(temp);
            return kNotKept;
        }
    }
    ok = writeAll(fd, bytes, length);
    // The target's mode only once the contents are complete, just before it takes the place.
    mode_t mode = old != nullptr ? (old->st_mode & 07777) : (0666 & ~currentUmask());
    ok = ok && fchmod(fd, mode) == 0;
    ok = ok && fsync(fd) == 0;
    ok = ok && (installed == nullptr || fstat(fd, installed) == 0);
    if (!ok) lastError = errno;
    if (close(fd) != 0 && ok) {
        lastError = errno;
        ok = false;
    }
    if (ok) {
        if (exclusive) {
            ok = link(temp, target) == 0;
            int linkError = errno;
            unlink(temp);
            if (!ok) return linkError == EEXIST ? kFileExists : failWith(linkError);
        } else {
            ok = rename(temp, target) == 0;
            if (!ok) lastError = errno;
        }
    }
    if (!ok) {
        unlink(temp);
        return kFileFailed;
    }
    return syncDirectory(dir) ? kFileOk : failErrno();
}

// Writes bytes lo..hi-1 of contents into the open file at the same offsets and flushes them.
int writeInPlace(int fd, const uint8_t *contents, int lo, int hi) {
    int done = lo;
    while (done < hi) {
        ssize_t n = pwrite(fd, contents + done, static_cast<size_t>(hi - done), done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return failErrno();
        if (n == 0) return failWith(EIO);
        done += static_cast<int>(n);
    }
    return fsync(fd) == 0 ? kFileOk : failErrno();
}

// Why st is not a file we read or rewrite whole, or 0.
int unusableReason(const struct stat &st) {
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode)) return ENODEV;
    if (st.st_size > kFileMaxBytes) return EFBIG;
    return 0;
}

bool sameFile(const struct stat &st, const FileIdentity &identity) {
    return static_cast<unsigned long long>(st.st_dev) == identity.device &&
           static_cast<unsigned long long>(st.st_ino) == identity.inode;
}

void identify(const struct stat &st, FileIdentity *identity) {
    identity->device = static_cast<unsigned long long>(st.st_dev);
    identity->inode = static_cast<unsigned long long>(st.st_ino);
}

} // namespace

int fileReadPrefix(const char *path, uint8_t *buffer, int capacity, FileIdentity *identity) {
    // Non-blocking, so that a FIFO or a device put in the file's place cannot hang the open.
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return failErrno();
    struct stat st;
    struct stat link;
    int n = -1;
    if (fstat(fd, &st) != 0)
        failErrno();
    else if (int reason = unusableReason(st))
        failWith(reason);
    else if ((n = readAll(fd, buffer, capacity)) < 0)
        failErrno();
    else if (identity != nullptr && lstat(path, &link) != 0)
        n = failErrno();
    close(fd);
    if (n >= 0 && identity != nullptr) {
        identify(st, identity);
        identity->throughLink = S_ISLNK(link.st_mode);
        identity->known = true;
    }
    return n;
}

int filePatch(const char *path, int length, int offset, const uint8_t *bytes, int count,
              FileIdentity *identity) {
    if (length < 0 || length > kFileMaxBytes || offset < 0 || count < 0 || offset + count > length)
        return failWith(EINVAL);
    bool checked = identity != nullptr && identity->known;
    // A path that was no symlink is not followed: a link put there since is no way in.
    bool followed = !checked || identity->throughLink;
    char target[PATH_MAX];
    if (!followed) {
        if (!copyPath(target, path)) return failWith(ENAMETOOLONG);
    } else if (realpath(path, target) == nullptr) {
        return failErrno(); // missing, or dangling symlink
    }

    // Opened for update as a plain in-place write would be: fails for a directory, a
    // missing file or one we may not write.
    int fd = open(target, O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return failWith(!followed && errno == ELOOP ? ESTALE : errno);
    struct stat st;
    static uint8_t contents[kFileMaxBytes];
    int n = -1;
    if (fstat(fd, &st) != 0)
        failErrno();
    else if (int reason = unusableReason(st))
        failWith(reason);
    else if (checked && !sameFile(st, *identity))
        failWith(ESTALE);
    else if (!hasWriteBit(st))
        failWith(EACCES);
    else if ((n = readAll(fd, contents, kFileMaxBytes)) < 0)
        failErrno();
    if (n < 0) {
        close(fd);
        return kFileFailed;
    }

    int newLength = n > length ? n : length;
    memset(contents + n, 0, static_cast<size_t>(newLength - n));
    memcpy(contents + offset, bytes, static_cast<size_t>(count));
    // A new file would split a hard link off, or lose the owner; the file is then updated
    // where it is: only the changed bytes and the padding of a short file. A path swapped
    // meanwhile loses to the rename, which replaces the entry and writes through nothing.
    int result = kNotKept;
    struct stat installed = st;
    if (st.st_nlink == 1)
        result = installFile(target, contents, newLength, &st, false, true, &installed);
    else
        removeStaleTemporaries(target);
    if (result == kNotKept) {
        int lo = offset < n ? offset : n;
        int hi = n < length ? length : offset + count;
        result = writeInPlace(fd, contents, lo, hi);
        installed = st;
    }
    close(fd);
    if (result != kFileOk) return kFileFailed;
    if (checked) identify(installed, identity);
    return kFileOk;
}

int fileCreate(const char *path, const uint8_t *bytes, int length, bool replace) {
    struct stat lst;
    if (lstat(path, &lst) != 0) {
        if (errno != ENOENT) return failErrno();
        char target[PATH_MAX];
        if (!copyPath(target, path)) return failWith(ENAMETOOLONG);
        int result = installFile(target, bytes, length, nullptr, true, false);
        return result == kNotKept ? kFileFailed : result;
    }
    if (!replace) return kFileExists;

    char target[PATH_MAX];
    struct stat st;
    int result;
    if (realpath(path, target) != nullptr) {
        if (stat(target, &st) != 0) return failErrno();
        if (S_ISDIR(st.st_mode)) return failWith(EISDIR);
        if (!S_ISREG(st.st_mode)) return failWith(ENODEV);
        result = installFile(target, bytes, length, &st, false, false);
    } else {
        // A dangling symlink: the link itself gives way to the new file.
        if (!S_ISLNK(lst.st_mode) || !copyPath(target, path)) return failErrno();
        result = installFile(target, bytes, length, nullptr, false, false);
    }
    return result == kNotKept ? kFileFailed : result;
}

void fileReset() {
    lastError = 0;
}

int fileLastError() {
    return lastError;
}

const char *fileSystemErrorText(int error) {
    return strerror(error);
}

namespace {

// The file that fileCreatePrivate(path) replaces or creates, into target; kFileOk, or
// kFileFailed.
int privateTarget(const char *path, char *target) {
    if (realpath(path, target) != nullptr) {
        struct stat st;
        if (stat(target, &st) != 0) return failErrno();
        if (S_ISDIR(st.st_mode)) return failWith(EISDIR);
        if (!S_ISREG(st.st_mode)) return failWith(ENODEV);
    } else if (errno != ENOENT) {
        return failErrno();
    } else if (!copyPath(target, path)) {
        return failWith(ENAMETOOLONG);
    }
    char dir[PATH_MAX];
    directoryOf(target, dir);
    int problem = directoryProblem(dir);
    return problem == 0 ? kFileOk : failWith(problem);
}

} // namespace

int fileCreatePrivate(const char *path, const uint8_t *bytes, int length) {
    struct stat owner = {};
    owner.st_mode = S_IRUSR | S_IWUSR;
    owner.st_uid = getuid();
    owner.st_gid = getgid();
    char target[PATH_MAX];
    if (privateTarget(path, target) != kFileOk) return kFileFailed;
    int result = installFile(target, bytes, length, &owner, false, false);
    return result == kFileOk ? kFileOk : kFileFailed;
}

int fileOpenPrivate(const char *path) {
    int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, S_IRUSR | S_IWUSR);
    if (fd < 0) return failErrno();
    struct stat st;
    bool ok = fstat(fd, &st) == 0;
    // Only a regular file is emptied and narrowed; a terminal or /dev/null keeps its mode.
    if (ok && S_ISREG(st.st_mode))
        ok = ftruncate(fd, 0) == 0 &&
             ((st.st_mode & 077) == 0 || fchmod(fd, S_IRUSR | S_IWUSR) == 0);
    int flags = ok ? fcntl(fd, F_GETFL) : -1;
    ok = flags != -1 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
    if (!ok) {
        lastError = errno;
        close(fd);
        return kFileFailed;
    }
    return fd;
}

int fileCheckCreatable(const char *path, int length) {
    char target[PATH_MAX];
    if (privateTarget(path, target) != kFileOk) return kFileFailed;
    char temp[PATH_MAX];
    int fd = createTemporary(target, temp);
    if (fd < 0) return kFileFailed;
    static const uint8_t zeros[kFileMaxBytes] = {};
    bool ok = length <= kFileMaxBytes && writeAll(fd, zeros, length);
    int error = length <= kFileMaxBytes ? errno : EFBIG;
    close(fd);
    unlink(temp);
    return ok ? kFileOk : failWith(error);
}

bool fileSame(const char *a, const char *b) {
    struct stat sa;
    struct stat sb;
    bool hasA = stat(a, &sa) == 0;
    bool hasB = stat(b, &sb) == 0;
    if (hasA || hasB) return hasA && hasB && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    // Neither is there yet: the same name in the same directory.
    char dirA[PATH_MAX];
    char dirB[PATH_MAX];
    if (strlen(a) >= PATH_MAX || strlen(b) >= PATH_MAX) return false;
    directoryOf(a, dirA);
    directoryOf(b, dirB);
    const char *nameA = strrchr(a, '/') ? strrchr(a, '/') + 1 : a;
    const char *nameB = strrchr(b, '/') ? strrchr(b, '/') + 1 : b;
    return strcmp(nameA, nameB) == 0 && stat(dirA, &sa) == 0 && stat(dirB, &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
