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
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int lastError = 0;
void (*stepHook)(FileSaveStep step) = nullptr;

void reached(FileSaveStep step) {
    if (stepHook != nullptr) stepHook(step);
}

// Records why the call fails; returns kFileFailed for the caller to pass on.
int failWith(int error) {
    lastError = error;
    return kFileFailed;
}
int failErrno() {
    return failWith(errno);
}

// Files that hold passwords are the user's alone: every new file, and every temporary one.
constexpr mode_t kPrivateMode = S_IRUSR | S_IWUSR;

// installFile could not give the new file the old one's place unchanged (directory not
// writable, or owner and group not kept); the old file is untouched.
constexpr int kNotKept = 2;

static_assert(kFileNameMax == NAME_MAX, "the temporary names are cut to this system's limit");

// A directory entry: the descriptor of its directory and its name there. Saves work on it
// rather than on a path, so that no path is longer than the system takes (a working
// directory deeper than PATH_MAX works too) and no directory on the way is looked up twice.
struct Place {
    int dir = -1;
    char name[NAME_MAX + 1] = "";
};

void closePlace(Place *place) {
    if (place->dir >= 0) close(place->dir);
    place->dir = -1;
}

// Opens the directory of path relative to from (AT_FDCWD: the working directory) and names
// the entry in it; kFileOk, or kFileFailed (the place stays closed).
int openPlace(int from, const char *path, Place *place) {
    const char *slash = strrchr(path, '/');
    const char *name = slash != nullptr ? slash + 1 : path;
    size_t n = strlen(name);
    if (n == 0) return failWith(EISDIR);
    if (n > NAME_MAX) return failWith(ENAMETOOLONG);
    char dir[PATH_MAX];
    if (slash == nullptr) {
        strcpy(dir, ".");
    } else if (slash == path) {
        strcpy(dir, "/");
    } else {
        size_t length = static_cast<size_t>(slash - path);
        if (length + 1 > PATH_MAX) return failWith(ENAMETOOLONG);
        memcpy(dir, path, length);
        dir[length] = '\0';
    }
    int fd = openat(from, dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return failErrno();
    place->dir = fd;
    memcpy(place->name, name, n + 1);
    return kFileOk;
}

constexpr int kMaxLinksFollowed = 40; // as the kernel's own limit for one lookup

// Follows the symlinks at place to the entry they end at, which may be missing (a dangling
// link): kFileOk with place on it and st its status (st_mode 0 for missing), or kFileFailed.
int followLinks(Place *place, struct stat *st) {
    for (int links = 0; links <= kMaxLinksFollowed; links++) {
        if (fstatat(place->dir, place->name, st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) return failErrno();
            memset(st, 0, sizeof *st);
            return kFileOk;
        }
        if (!S_ISLNK(st->st_mode)) return kFileOk;
        char to[PATH_MAX];
        ssize_t n = readlinkat(place->dir, place->name, to, sizeof to - 1);
        if (n < 0) return failErrno();
        to[n] = '\0';
        Place next;
        if (openPlace(place->dir, to, &next) != kFileOk) return kFileFailed;
        closePlace(place);
        *place = next;
    }
    return failWith(ELOOP);
}

// The place of path, links followed where follow says so, and its entry's status (st_mode 0
// for none).
int findPlace(const char *path, bool follow, Place *place, struct stat *st) {
    if (openPlace(AT_FDCWD, path, place) != kFileOk) return kFileFailed;
    int result = kFileOk;
    if (follow) {
        result = followLinks(place, st);
    } else if (fstatat(place->dir, place->name, st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            memset(st, 0, sizeof *st);
        else
            result = failErrno();
    }
    if (result != kFileOk) closePlace(place);
    return result;
}

bool hasWriteBit(const struct stat &st) {
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

// Why no new file can be made in the directory dir, or 0. Write permission in the sense the
// user sees: what the kernel allows, and (since root passes every kernel check) no file or
// directory whose write bits are all cleared.
int directoryProblem(int dir) {
    struct stat st;
    if (fstat(dir, &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    if (!hasWriteBit(st)) return EACCES;
    return faccessat(dir, ".", W_OK, 0) == 0 ? 0 : errno;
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

bool syncDirectory(int dir) {
    // Some file systems cannot sync a directory; the rename itself has happened.
    return fsync(dir) == 0 || errno == EINVAL;
}

unsigned long long (*randomHook)() = nullptr;

// 64 random bits for a temporary name; false when the system gives none.
bool randomBits(unsigned long long *bits) {
    if (randomHook != nullptr) {
        *bits = randomHook();
        return true;
    }
    ssize_t n;
    do {
        n = getrandom(bits, sizeof *bits, 0);
    } while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(sizeof *bits);
}

// How much of the target's name its temporary names begin with.
int temporaryPrefixLength(const char *base) {
    int n = static_cast<int>(strlen(base));
    return n < kFileTemporaryPrefixMax ? n : kFileTemporaryPrefixMax;
}

// A fresh temporary name of the entry base: PREFIX.PID-RANDOM.tmp, into temp.
bool temporaryName(char *temp, const char *base) {
    unsigned long long bits;
    if (!randomBits(&bits)) return false;
    snprintf(temp, NAME_MAX + 1, "%.*s.%ld-%016llx.tmp", temporaryPrefixLength(base), base,
             static_cast<long>(getpid()), bits);
    return true;
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// The process id in name when it is a temporary file name of the entry called base, or 0.
long temporaryOwner(const char *name, const char *base) {
    size_t n = static_cast<size_t>(temporaryPrefixLength(base));
    if (strncmp(name, base, n) != 0 || name[n] != '.') return 0;
    const char *p = name + n + 1;
    char *end;
    if (*p < '1' || *p > '9') return 0;
    long pid = strtol(p, &end, 10);
    if (pid > INT_MAX || *end != '-' || !isHexDigit(end[1])) return 0;
    p = end + 1;
    while (isHexDigit(*p)) p++;
    return strcmp(p, ".tmp") == 0 ? pid : 0;
}

// Removes the temporary files of the entry at place that a killed process left: those of
// kq57's own naming whose process is gone. What cannot be removed stays; the save goes on
// regardless.
void removeStaleTemporaries(const Place &place) {
    int fd = openat(place.dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    DIR *d = fdopendir(fd);
    if (d == nullptr) {
        close(fd);
        return;
    }
    while (dirent *e = readdir(d)) {
        long pid = temporaryOwner(e->d_name, place.name);
        if (pid == 0 || pid == static_cast<long>(getpid())) continue;
        if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        struct stat st;
        if (fstatat(place.dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            unlinkat(place.dir, e->d_name, 0);
    }
    closedir(d);
}

// A fresh temporary file beside place, mode 0600, its name into temp: the descriptor, or
// kFileFailed (EEXIST when every name tried was taken).
int createTemporary(const Place &place, char *temp) {
    for (int attempt = 0; attempt < kFileTemporaryTries; attempt++) {
        if (!temporaryName(temp, place.name)) return failErrno();
        int fd = openat(place.dir, temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                        kPrivateMode);
        if (fd >= 0) return fd;
        if (errno != EEXIST) return failErrno();
    }
    return failWith(EEXIST);
}

bool sameInode(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The entry name of dir, when it is the file expected (nullptr: nothing).
bool entryIs(int dir, const char *name, const struct stat *expected) {
    struct stat st;
    if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return expected == nullptr && errno == ENOENT;
    return expected != nullptr && sameInode(st, *expected);
}

// A file system without the exchange or the no-replace rename (or a kernel before them).
bool renameFlagUnsupported(int error) {
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// Moves the temporary file temp (whose status is mine) over the entry at place, which must
// be expected (nullptr: nothing there). kFileOk; kFileExists when something was there; kFileFailed
// with ESTALE when another file was, which is then left where it was. The temporary name is
// removed in each case but where a file not mine ended up there.
int moveIntoPlace(const Place &place, const char *temp, const struct stat &mine,
                  const struct stat *expected) {
    int dir = place.dir;
    if (expected == nullptr) {
        if (renameat2(dir, temp, dir, place.name, RENAME_NOREPLACE) == 0) return kFileOk;
        int error = errno;
        if (renameFlagUnsupported(error)) {
            // A hard link does not replace either; the temporary name then goes. Without hard
            // links (FAT) the entry is looked at just before a plain rename: see README,
            // Reliability.
            error = linkat(dir, temp, dir, place.name, 0) == 0 ? 0 : errno;
            if ((error == EPERM || error == EOPNOTSUPP) && entryIs(dir, place.name, nullptr)) {
                if (renameat(dir, temp, dir, place.name) == 0) return kFileOk;
                error = errno;
            }
            unlinkat(dir, temp, 0);
            if (error == 0) return kFileOk;
        } else {
            unlinkat(dir, temp, 0);
        }
        return error == EEXIST ? kFileExists : failWith(error);
    }
    if (!entryIs(dir, place.name, expected)) {
        unlinkat(dir, temp, 0);
        return failWith(ESTALE);
    }
    reached(FileStepChecked);
    if (renameat2(dir, temp, dir, place.name, RENAME_EXCHANGE) != 0) {
        int error = errno;
        // Without the exchange the check above is the last word: see README, Reliability.
        if (renameFlagUnsupported(error) && renameat(dir, temp, dir, place.name) == 0)
            return kFileOk;
        unlinkat(dir, temp, 0);
        return failWith(error);
    }
    // The old entry now has the temporary name: removed if it is the file that was checked,
    // else (swapped in meanwhile) given its place back while mine is still there, or kept
    // under a name the removal of stale temporary files leaves alone.
    if (entryIs(dir, temp, expected)) {
        unlinkat(dir, temp, 0);
        return kFileOk;
    }
    if (entryIs(dir, place.name, &mine)) renameat2(dir, temp, dir, place.name, RENAME_EXCHANGE);
    if (entryIs(dir, temp, &mine)) {
        unlinkat(dir, temp, 0);
    } else {
        char kept[NAME_MAX + 1];
        snprintf(kept, sizeof kept, "%.*s.old", static_cast<int>(strlen(temp) - 4), temp);
        renameat2(dir, temp, dir, kept, RENAME_NOREPLACE);
    }
    return failWith(ESTALE);
}

// Writes bytes to a fresh temporary file beside place and moves it into place: over the file
// expected there, or (expected nullptr) only where nothing is. old, when given, supplies
// owner and permissions, which it gets once in place (a new file is 0600); with keepOwner a
// new file that cannot have the old one's owner and group is not installed (kNotKept).
// Returns kFileOk, kFileFailed, kFileExists (nothing expected and an entry there) or kNotKept
// (also for a directory that is not writable). On failure the temporary file is removed.
// installed, when given, receives the new file's identity.
int installFile(const Place &place, const uint8_t *bytes, int length, const struct stat *old,
                const struct stat *expected, bool keepOwner, struct stat *installed = nullptr) {
    if (int problem = directoryProblem(place.dir)) {
        lastError = problem; // a missing directory is told from one we may not write
        return kNotKept;
    }
    removeStaleTemporaries(place);

    char temp[NAME_MAX + 1];
    int fd = createTemporary(place, temp);
    if (fd < 0) return kFileFailed;
    reached(FileStepCreated);

    if (old != nullptr) {
        // The owner can only be kept where we may set it.
        int chowned = fchown(fd, old->st_uid, old->st_gid);
        (void)chowned;
        reached(FileStepOwnerSet);
        struct stat now;
        if (keepOwner &&
            (fstat(fd, &now) != 0 || now.st_uid != old->st_uid || now.st_gid != old->st_gid)) {
            close(fd);
            unlinkat(place.dir, temp, 0);
            return kNotKept;
        }
    }
    struct stat mine;
    bool ok = writeAll(fd, bytes, length);
    if (ok) reached(FileStepWritten);
    ok = ok && fsync(fd) == 0;
    if (ok) reached(FileStepFlushed);
    ok = ok && fstat(fd, &mine) == 0;
    if (!ok) {
        lastError = errno;
        close(fd);
        unlinkat(place.dir, temp, 0);
        return kFileFailed;
    }
    int moved = moveIntoPlace(place, temp, mine, expected);
    if (moved != kFileOk) {
        close(fd);
        return moved;
    }
    if (installed != nullptr) *installed = mine;
    reached(FileStepInstalled);
    // Only now, in its place, does the file get the old one's mode: until then it was 0600,
    // and a kill before this line leaves it so. A file that cannot take the mode stays 0600,
    // more private than asked; the contents are saved all the same.
    mode_t mode = old != nullptr ? (old->st_mode & 07777) : kPrivateMode;
    if (fchmod(fd, mode) == 0) reached(FileStepModeSet);
    close(fd); // flushed above: nothing is left for the close to report
    return syncDirectory(place.dir) ? kFileOk : failErrno();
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
    if (st.st_size > kFileMaxBytes) return kFileErrorTooLarge;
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
    Place place;
    struct stat entry;
    if (findPlace(path, followed, &place, &entry) != kFileOk) return kFileFailed;
    if (entry.st_mode == 0) {
        closePlace(&place);
        return failWith(ENOENT); // missing, or dangling symlink
    }

    // Opened for update as a plain in-place write would be: fails for a directory, a
    // missing file or one we may not write.
    int fd = openat(place.dir, place.name, O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        failWith(!followed && errno == ELOOP ? ESTALE : errno);
        closePlace(&place);
        return kFileFailed;
    }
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
        closePlace(&place);
        return kFileFailed;
    }

    int newLength = n > length ? n : length;
    memset(contents + n, 0, static_cast<size_t>(newLength - n));
    memcpy(contents + offset, bytes, static_cast<size_t>(count));
    // A new file would split a hard link off, or lose the owner; the file is then updated
    // where it is: only the changed bytes and the padding of a short file. A file swapped
    // into the entry meanwhile is found at the rename and given its place back.
    int result = kNotKept;
    struct stat installed = st;
    if (st.st_nlink == 1)
        result = installFile(place, contents, newLength, &st, &st, true, &installed);
    else
        removeStaleTemporaries(place);
    if (result == kNotKept) {
        int lo = offset < n ? offset : n;
        int hi = n < length ? length : offset + count;
        result = writeInPlace(fd, contents, lo, hi);
        installed = st;
    }
    close(fd);
    closePlace(&place);
    if (result != kFileOk) return kFileFailed;
    if (checked) identify(installed, identity);
    return kFileOk;
}

namespace {

// The entry a new file of path takes, into place: the file a symlink leads to, or a dangling
// symlink itself (the link gives way to the file). st receives the entry's status, st_mode 0
// for none; a directory or any other file that is not a regular one fails.
int targetPlace(const char *path, Place *place, struct stat *st) {
    if (findPlace(path, false, place, st) != kFileOk) return kFileFailed;
    if (S_ISLNK(st->st_mode)) {
        Place to;
        struct stat toSt;
        if (findPlace(path, true, &to, &toSt) != kFileOk) {
            closePlace(place);
            return kFileFailed;
        }
        if (toSt.st_mode != 0) {
            closePlace(place);
            *place = to;
            *st = toSt;
        } else {
            closePlace(&to);
        }
    }
    int reason = 0;
    if (S_ISDIR(st->st_mode))
        reason = EISDIR;
    else if (st->st_mode != 0 && !S_ISREG(st->st_mode) && !S_ISLNK(st->st_mode))
        reason = ENODEV;
    if (reason == 0) return kFileOk;
    closePlace(place);
    return failWith(reason);
}

// What a check found at path, for a later save to compare.
void noteTarget(const char *path, const struct stat &st, FileIdentity *identity) {
    struct stat link;
    *identity = FileIdentity();
    identity->known = true;
    identity->absent = st.st_mode == 0;
    identity->throughLink = !identity->absent && S_ISREG(st.st_mode) && lstat(path, &link) == 0 &&
                            S_ISLNK(link.st_mode);
    if (!identity->absent) identify(st, identity);
}

bool sameTarget(const FileIdentity &a, const FileIdentity &b) {
    return a.absent == b.absent && a.throughLink == b.throughLink &&
           (a.absent || (a.device == b.device && a.inode == b.inode));
}

} // namespace

int fileCreate(const char *path, const uint8_t *bytes, int length, bool replace) {
    Place place;
    struct stat lst;
    if (findPlace(path, false, &place, &lst) != kFileOk) return kFileFailed;
    int result = kFileExists;
    if (lst.st_mode == 0) {
        result = installFile(place, bytes, length, nullptr, nullptr, false);
    } else if (replace) {
        closePlace(&place);
        struct stat st;
        if (targetPlace(path, &place, &st) != kFileOk) return kFileFailed;
        // A dangling symlink gives way to a new file of mode 0600.
        bool file = S_ISREG(st.st_mode);
        result = installFile(place, bytes, length, file ? &st : nullptr, &st, false);
    }
    closePlace(&place);
    return result == kNotKept ? kFileFailed : result;
}

void fileReset() {
    lastError = 0;
    stepHook = nullptr;
    randomHook = nullptr;
}

void fileSetRandomHook(unsigned long long (*hook)()) {
    randomHook = hook;
}

void fileSetStepHook(void (*hook)(FileSaveStep step)) {
    stepHook = hook;
}

int fileLastError() {
    return lastError;
}

const char *fileSystemErrorText(int error) {
    return strerror(error);
}

int fileCreatePrivate(const char *path, const uint8_t *bytes, int length,
                      const FileIdentity *checked) {
    struct stat owner = {};
    owner.st_mode = kPrivateMode;
    owner.st_uid = getuid();
    owner.st_gid = getgid();
    Place place;
    struct stat st;
    if (targetPlace(path, &place, &st) != kFileOk) return kFileFailed;
    if (checked != nullptr && checked->known) {
        FileIdentity now;
        noteTarget(path, st, &now);
        if (!sameTarget(now, *checked)) {
            closePlace(&place);
            return failWith(ESTALE);
        }
    }
    bool there = st.st_mode != 0;
    int result = installFile(place, bytes, length, &owner, there ? &st : nullptr, false);
    closePlace(&place);
    if (result == kFileExists) failWith(ESTALE); // made meanwhile: left alone
    return result == kFileOk ? kFileOk : kFileFailed;
}

int fileOpenPrivate(const char *path) {
    int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, kPrivateMode);
    if (fd < 0) return failErrno();
    struct stat st;
    bool ok = fstat(fd, &st) == 0;
    // Only a regular file is emptied and narrowed; a terminal or /dev/null keeps its mode.
    if (ok && S_ISREG(st.st_mode))
        ok = ftruncate(fd, 0) == 0 && ((st.st_mode & 077) == 0 || fchmod(fd, kPrivateMode) == 0);
    int flags = ok ? fcntl(fd, F_GETFL) : -1;
    ok = flags != -1 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
    if (!ok) {
        lastError = errno;
        close(fd);
        return kFileFailed;
    }
    return fd;
}

int fileCheckCreatable(const char *path, int length, FileIdentity *identity) {
    Place place;
    struct stat st;
    if (targetPlace(path, &place, &st) != kFileOk) return kFileFailed;
    if (int problem = directoryProblem(place.dir)) {
        closePlace(&place);
        return failWith(problem);
    }
    char temp[NAME_MAX + 1];
    int fd = createTemporary(place, temp);
    if (fd < 0) {
        closePlace(&place);
        return kFileFailed;
    }
    static const uint8_t zeros[kFileMaxBytes] = {};
    bool ok = length <= kFileMaxBytes && writeAll(fd, zeros, length);
    int error = length <= kFileMaxBytes ? errno : kFileErrorTooLarge;
    close(fd);
    unlinkat(place.dir, temp, 0);
    closePlace(&place);
    if (!ok) return failWith(error);
    if (identity != nullptr) noteTarget(path, st, identity);
    return kFileOk;
}

int fileMode(const char *path) {
    struct stat st;
    if (stat(path, &st) != 0) return failErrno();
    return static_cast<int>(st.st_mode & 07777);
}

namespace {

// The directory part of path ("." when there is none), of at most PATH_MAX bytes.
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

} // namespace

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

void fileSizeLimitFailsWrites() {
    signal(SIGXFSZ, SIG_IGN);
}
