// Small binary files on Windows: read whole, replace by temporary file + flush + MoveFileExW,
// or update in place where the system refuses the replace (another program has the file
// open, a directory we may not add to, a file with more than one link).
#include "platform/win/file_win.h"
#include "platform/file.h"
#include "platform/file_system_error.h"

#define _CRT_RAND_S // rand_s: the C library's own use of the system's random source
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace {

constexpr int kPathChars = 32768; // the longest path the *W calls take

int lastError = 0;
void (*stepHook)(FileSaveStep step) = nullptr;

// Windows files have no mode bits: of the steps, a save reaches these four.
void reached(FileSaveStep step) {
    if (stepHook != nullptr) stepHook(step);
}

constexpr DWORD kErrorDiskQuotaExceeded = 1295; // ERROR_DISK_QUOTA_EXCEEDED, not in every SDK

// The system's errors as the errno values the callers tell their remedies by.
struct ErrnoFor {
    DWORD error;
    int errnoValue;
};
const ErrnoFor kErrnos[] = {
    {ERROR_FILE_NOT_FOUND, ENOENT},
    {ERROR_PATH_NOT_FOUND, ENOENT},
    {ERROR_INVALID_DRIVE, ENOENT},
    {ERROR_BAD_NETPATH, ENOENT},
    {ERROR_BAD_NET_NAME, ENOENT},
    {ERROR_ACCESS_DENIED, EACCES},
    {ERROR_PRIVILEGE_NOT_HELD, EPERM},
    {ERROR_WRITE_PROTECT, EROFS},
    {ERROR_SHARING_VIOLATION, EBUSY},
    {ERROR_LOCK_VIOLATION, EBUSY},
    {ERROR_USER_MAPPED_FILE, EBUSY},
    {ERROR_DISK_FULL, ENOSPC},
    {ERROR_HANDLE_DISK_FULL, ENOSPC},
    {kErrorDiskQuotaExceeded, EDQUOT},
    {ERROR_FILE_EXISTS, EEXIST},
    {ERROR_ALREADY_EXISTS, EEXIST},
    {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
    {ERROR_BUFFER_OVERFLOW, ENAMETOOLONG},
    {ERROR_INVALID_NAME, EINVAL},
    {ERROR_DIRECTORY, ENOTDIR},
    {ERROR_NOT_SAME_DEVICE, EXDEV},
    {ERROR_NO_UNICODE_TRANSLATION, EILSEQ},
    {ERROR_CANT_RESOLVE_FILENAME, ELOOP},
};

// The texts users get for these errors on Linux, where the meaning is the same; a sharing
// violation has its own.
struct ErrnoText {
    int errnoValue;
    const char *text;
};
const ErrnoText kTexts[] = {
    {ENOENT, "No such file or directory"},
    {EACCES, "Permission denied"},
    {EPERM, "Operation not permitted"},
    {EROFS, "Read-only file system"},
    {EBUSY, "another program holds the file open"},
    {ENOSPC, "No space left on device"},
    {EDQUOT, "Disk quota exceeded"},
    {EEXIST, "File exists"},
    {ENAMETOOLONG, "File name too long"},
    {EINVAL, "Invalid argument"},
    {ENOTDIR, "Not a directory"},
    {EISDIR, "Is a directory"},
    {EXDEV, "Invalid cross-device link"},
    {EILSEQ, "Invalid or incomplete multibyte or wide character"},
    {ELOOP, "Too many levels of symbolic links"},
    {EIO, "Input/output error"},
};

int errnoFor(DWORD error) {
    for (const ErrnoFor &e : kErrnos)
        if (e.error == error) return e.errnoValue;
    return EIO;
}

int failWith(int error) {
    lastError = error;
    return kFileFailed;
}
int failSystem() {
    return failWith(errnoFor(GetLastError()));
}

// installFile could not give the new file the old one's place (a directory we may not add
// to, or a replace the system refused); the old file is untouched.
constexpr int kNotKept = 2;

bool isSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

// The directory part of path ("." when there is none), and where its last step starts.
void directoryOf(const wchar_t *path, wchar_t *dir, const wchar_t **name) {
    const wchar_t *last = nullptr;
    for (const wchar_t *p = path; *p; p++)
        if (isSeparator(*p) || (*p == L':' && p == path + 1)) last = p;
    *name = last ? last + 1 : path;
    if (last == nullptr) {
        wcscpy(dir, L".");
        return;
    }
    size_t n = static_cast<size_t>(last - path);
    if (n == 0 || *last == L':' || (n == 2 && path[1] == L':')) n++; // "\" or "C:\" or "C:"
    wmemcpy(dir, path, n);
    dir[n] = L'\0';
}

// Why no new file can be made in dir, or 0 (whether we may add to it shows when we try).
int directoryProblem(const wchar_t *dir) {
    DWORD attributes = GetFileAttributesW(dir);
    if (attributes == INVALID_FILE_ATTRIBUTES) return errnoFor(GetLastError());
    return attributes & FILE_ATTRIBUTE_DIRECTORY ? 0 : ENOTDIR;
}

bool writeAll(HANDLE h, const uint8_t *bytes, int length) {
    int done = 0;
    while (done < length) {
        DWORD n = 0;
        if (!WriteFile(h, bytes + done, static_cast<DWORD>(length - done), &n, nullptr) || n == 0)
            return false;
        done += static_cast<int>(n);
    }
    return true;
}

int readAll(HANDLE h, uint8_t *buffer, int capacity) {
    int done = 0;
    while (done < capacity) {
        DWORD n = 0;
        if (!ReadFile(h, buffer + done, static_cast<DWORD>(capacity - done), &n, nullptr))
            return -1;
        if (n == 0) break;
        done += static_cast<int>(n);
    }
    return done;
}

unsigned long long (*randomHook)() = nullptr;

// 64 random bits for a temporary name; false when the system gives none.
bool randomBits(unsigned long long *bits) {
    if (randomHook != nullptr) {
        *bits = randomHook();
        return true;
    }
    unsigned int high, low;
    if (rand_s(&high) != 0 || rand_s(&low) != 0) return false;
    *bits = static_cast<unsigned long long>(high) << 32 | low;
    return true;
}

// How much of the target's name base its temporary names begin with.
int temporaryPrefixLength(const wchar_t *base) {
    int n = static_cast<int>(wcslen(base));
    return n < kFileTemporaryPrefixMax ? n : kFileTemporaryPrefixMax;
}

// target with its last step cut to the temporary names' prefix, into cut.
void temporaryStem(const wchar_t *target, wchar_t *cut) {
    static wchar_t dir[kPathChars];
    const wchar_t *name;
    directoryOf(target, dir, &name);
    size_t n =
        static_cast<size_t>(name - target) + static_cast<size_t>(temporaryPrefixLength(name));
    wmemcpy(cut, target, n);
    cut[n] = L'\0';
}

// A fresh temporary file name of target: PREFIX.PID-RANDOM.tmp beside it.
bool temporaryName(wchar_t *temp, const wchar_t *target) {
    static wchar_t stem[kPathChars];
    unsigned long long bits;
    if (!randomBits(&bits)) return false;
    temporaryStem(target, stem);
    int length =
        swprintf(temp, kPathChars, L"%ls.%lu-%016llx.tmp", stem, GetCurrentProcessId(), bits);
    return length > 0 && length < kPathChars;
}

bool isHexDigit(wchar_t c) {
    return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
}

// The process id in name when it is a temporary file name of the file called base, or 0.
unsigned long temporaryOwner(const wchar_t *name, const wchar_t *base) {
    size_t n = static_cast<size_t>(temporaryPrefixLength(base));
    if (_wcsnicmp(name, base, n) != 0 || name[n] != L'.') return 0;
    const wchar_t *p = name + n + 1;
    if (*p < L'1' || *p > L'9') return 0;
    wchar_t *end;
    unsigned long pid = wcstoul(p, &end, 10);
    if (*end != L'-' || !isHexDigit(end[1])) return 0;
    p = end + 1;
    while (isHexDigit(*p)) p++;
    return _wcsicmp(p, L".tmp") == 0 ? pid : 0;
}

bool processGone(unsigned long pid) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;
    DWORD code = 0;
    bool gone = GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
    CloseHandle(process);
    return gone;
}

// Removes the temporary files of target that a killed process left: those of kq57's own
// naming whose process is gone. What cannot be removed stays; the save goes on regardless.
void removeStaleTemporaries(const wchar_t *target) {
    static wchar_t dir[kPathChars], pattern[kPathChars], stale[kPathChars], stem[kPathChars];
    const wchar_t *base;
    directoryOf(target, dir, &base);
    temporaryStem(target, stem);
    if (swprintf(pattern, kPathChars, L"%ls.*.tmp", stem) < 0) return;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(pattern, &found);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        unsigned long pid = temporaryOwner(found.cFileName, base);
        if (pid == 0 || pid == GetCurrentProcessId() || !processGone(pid)) continue;
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
            continue;
        if (swprintf(stale, kPathChars, L"%ls\\%ls", dir, found.cFileName) > 0) DeleteFileW(stale);
    } while (FindNextFileW(find, &found));
    FindClose(find);
}

// A fresh temporary file of target, its name into temp: the handle, or INVALID_HANDLE_VALUE
// with the error noted.
HANDLE createTemporary(const wchar_t *target, wchar_t *temp) {
    for (int attempt = 0; attempt < kFileTemporaryTries; attempt++) {
        if (!temporaryName(temp, target)) {
            failWith(ENAMETOOLONG);
            return INVALID_HANDLE_VALUE;
        }
        HANDLE h = CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
        if (h != INVALID_HANDLE_VALUE) return h;
        if (GetLastError() != ERROR_FILE_EXISTS) {
            failSystem();
            return INVALID_HANDLE_VALUE;
        }
    }
    failWith(EEXIST);
    return INVALID_HANDLE_VALUE;
}

bool identityOf(HANDLE h, BY_HANDLE_FILE_INFORMATION *info) {
    return GetFileInformationByHandle(h, info) != 0;
}

unsigned long long fileIndex(const BY_HANDLE_FILE_INFORMATION &info) {
    return static_cast<unsigned long long>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
}

void identify(const BY_HANDLE_FILE_INFORMATION &info, FileIdentity *identity) {
    identity->device = info.dwVolumeSerialNumber;
    identity->inode = fileIndex(info);
}

bool sameFile(const BY_HANDLE_FILE_INFORMATION &info, const FileIdentity &identity) {
    return info.dwVolumeSerialNumber == identity.device && fileIndex(info) == identity.inode;
}

// The identity of whatever is at path (a directory too). false when nothing is there.
bool identityAt(const wchar_t *path, BY_HANDLE_FILE_INFORMATION *info) {
    HANDLE h = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = identityOf(h, info);
    CloseHandle(h);
    return ok;
}

bool sameIdentity(const BY_HANDLE_FILE_INFORMATION &a, const BY_HANDLE_FILE_INFORMATION &b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && fileIndex(a) == fileIndex(b);
}

// The identity of the entry at path itself, a link not followed. false when nothing is there.
bool entryIdentity(const wchar_t *path, BY_HANDLE_FILE_INFORMATION *info) {
    HANDLE h = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = identityOf(h, info);
    CloseHandle(h);
    return ok;
}

bool refusedReplace(DWORD error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
           error == ERROR_LOCK_VIOLATION || error == ERROR_USER_MAPPED_FILE;
}

// Whether another program has target open without letting it be replaced (the usual reason
// the system refuses a replace with ERROR_ACCESS_DENIED).
bool heldOpen(const wchar_t *target) {
    HANDLE h = CreateFileW(target, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return false;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION;
}

// Writes bytes to a fresh temporary file next to target, flushes it and moves it into place:
// over target or, when exclusive, only if target does not exist yet. Returns kFileOk,
// kFileFailed, kFileExists (exclusive and target exists) or kNotKept (no file can be made
// beside it, or the replace was refused). On failure the temporary file is removed.
// installed, when given, receives the new file's identity.
int installFile(const wchar_t *target, const uint8_t *bytes, int length, bool exclusive,
                BY_HANDLE_FILE_INFORMATION *installed = nullptr,
                const FileIdentity *expected = nullptr) {
    static wchar_t dir[kPathChars], temp[kPathChars];
    const wchar_t *name;
    directoryOf(target, dir, &name);
    if (int problem = directoryProblem(dir)) return failWith(problem);
    removeStaleTemporaries(target);

    HANDLE h = createTemporary(target, temp);
    if (h == INVALID_HANDLE_VALUE) return lastError == EACCES ? kNotKept : kFileFailed;
    reached(FileStepCreated);
    bool ok = writeAll(h, bytes, length);
    if (ok) reached(FileStepWritten);
    ok = ok && FlushFileBuffers(h);
    if (ok) reached(FileStepFlushed);
    ok = ok && (installed == nullptr || identityOf(h, installed));
    if (!ok) failSystem();
    CloseHandle(h);
    if (!ok) {
        DeleteFileW(temp);
        return kFileFailed;
    }
    // The entry is checked once more just before the replace, which has no exchange to make
    // the check atomic with it (README, Reliability).
    BY_HANDLE_FILE_INFORMATION now;
    if (expected != nullptr && (!entryIdentity(target, &now) || !sameFile(now, *expected))) {
        DeleteFileW(temp);
        return failWith(ESTALE);
    }
    DWORD flags = MOVEFILE_WRITE_THROUGH | (exclusive ? 0 : MOVEFILE_REPLACE_EXISTING);
    if (MoveFileExW(temp, target, flags)) {
        reached(FileStepInstalled);
        return kFileOk;
    }
    DWORD error = GetLastError();
    DeleteFileW(temp);
    if (exclusive && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS))
        return kFileExists;
    bool refused = !exclusive && refusedReplace(error);
    failWith(refused && heldOpen(target) ? EBUSY : errnoFor(error));
    return refused ? kNotKept : kFileFailed;
}

// Writes bytes lo..hi-1 of contents into the open file at the same offsets and flushes them.
int writeInPlace(HANDLE h, const uint8_t *contents, int lo, int hi) {
    LARGE_INTEGER at;
    at.QuadPart = lo;
    if (!SetFilePointerEx(h, at, nullptr, FILE_BEGIN)) return failSystem();
    if (!writeAll(h, contents + lo, hi - lo)) return failSystem();
    return FlushFileBuffers(h) ? kFileOk : failSystem();
}

// Why the open file is not one we read or rewrite whole, or 0.
int unusableReason(HANDLE h, BY_HANDLE_FILE_INFORMATION *info) {
    if (GetFileType(h) != FILE_TYPE_DISK) return ENODEV;
    if (!identityOf(h, info)) return errnoFor(GetLastError());
    if (info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return EISDIR;
    if (info->nFileSizeHigh != 0 || info->nFileSizeLow > static_cast<DWORD>(kFileMaxBytes))
        return kFileErrorTooLarge;
    return 0;
}

// The attributes of path, or why there are none (errno value into error).
DWORD attributesOf(const wchar_t *path, int *error) {
    DWORD attributes = GetFileAttributesW(path);
    *error = attributes == INVALID_FILE_ATTRIBUTES ? errnoFor(GetLastError()) : 0;
    return attributes;
}

bool isReparsePoint(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Opens path for update; a directory is told apart from a file we may not write.
HANDLE openForUpdate(const wchar_t *path, bool followLinks) {
    int error;
    DWORD attributes = attributesOf(path, &error);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        failWith(error);
        return INVALID_HANDLE_VALUE;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        failWith(EISDIR);
        return INVALID_HANDLE_VALUE;
    }
    DWORD flags = FILE_ATTRIBUTE_NORMAL | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    // Others may go on with the file meanwhile, as they could on Linux: where a program
    // holds it open with sharing, it is updated in place.
    HANDLE h = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) failSystem();
    return h;
}

// The file a symlink at path leads to, into target; path itself where it is no link.
bool finalTarget(HANDLE h, const wchar_t *path, bool link, wchar_t *target) {
    if (!link) {
        wcscpy(target, path);
        return true;
    }
    DWORD n = GetFinalPathNameByHandleW(h, target, kPathChars, FILE_NAME_NORMALIZED);
    return n != 0 && n < static_cast<DWORD>(kPathChars);
}

} // namespace

bool winWidePath(const char *path, wchar_t *wide, int size) {
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide, size) != 0) return true;
    if (GetLastError() == ERROR_INSUFFICIENT_BUFFER) return false;
    return MultiByteToWideChar(CP_ACP, 0, path, -1, wide, size) != 0;
}

namespace {

// path in wide into wide, or the failure noted (ENAMETOOLONG).
bool widen(const char *path, wchar_t *wide) {
    if (winWidePath(path, wide, kPathChars)) return true;
    failWith(ENAMETOOLONG);
    return false;
}

} // namespace

int fileReadPrefix(const char *path, uint8_t *buffer, int capacity, FileIdentity *identity) {
    static wchar_t wide[kPathChars];
    if (!widen(path, wide)) return kFileFailed;
    int error;
    DWORD attributes = attributesOf(wide, &error);
    if (attributes == INVALID_FILE_ATTRIBUTES) return failWith(error);
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return failWith(EISDIR);
    HANDLE h =
        CreateFileW(wide, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return failSystem();
    BY_HANDLE_FILE_INFORMATION info;
    int n = -1;
    if (int reason = unusableReason(h, &info))
        failWith(reason);
    else if ((n = readAll(h, buffer, capacity)) < 0)
        failSystem();
    CloseHandle(h);
    if (n >= 0 && identity != nullptr) {
        identify(info, identity);
        identity->throughLink = isReparsePoint(attributes);
        identity->known = true;
    }
    return n;
}

int filePatch(const char *path, int length, int offset, const uint8_t *bytes, int count,
              FileIdentity *identity) {
    if (length < 0 || length > kFileMaxBytes || offset < 0 || count < 0 || offset + count > length)
        return failWith(EINVAL);
    static wchar_t wide[kPathChars], target[kPathChars];
    if (!widen(path, wide)) return kFileFailed;
    bool checked = identity != nullptr && identity->known;
    // A path that was no symlink is not followed: a link put there since is no way in.
    bool followed = !checked || identity->throughLink;
    int error;
    DWORD attributes = attributesOf(wide, &error);
    if (!followed && isReparsePoint(attributes)) return failWith(ESTALE);

    HANDLE h = openForUpdate(wide, followed);
    if (h == INVALID_HANDLE_VALUE) return kFileFailed;
    static uint8_t contents[kFileMaxBytes];
    BY_HANDLE_FILE_INFORMATION info;
    int n = -1;
    if (int reason = unusableReason(h, &info))
        failWith(reason);
    else if (checked && !sameFile(info, *identity))
        failWith(ESTALE);
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) // administrators may open it
        failWith(EACCES);
    else if ((n = readAll(h, contents, kFileMaxBytes)) < 0)
        failSystem();
    else if (!finalTarget(h, wide, followed && isReparsePoint(attributes), target))
        n = failSystem();
    if (n < 0) {
        CloseHandle(h);
        return kFileFailed;
    }

    int newLength = n > length ? n : length;
    memset(contents + n, 0, static_cast<size_t>(newLength - n));
    memcpy(contents + offset, bytes, static_cast<size_t>(count));
    // A new file would split a hard link off; the file is then updated where it is, as it is
    // where the system refuses the replace: only the changed bytes and the padding of a
    // short file. The replace needs the file closed.
    int result = kNotKept;
    BY_HANDLE_FILE_INFORMATION installed = info;
    if (info.nNumberOfLinks == 1) {
        CloseHandle(h);
        h = INVALID_HANDLE_VALUE;
        FileIdentity read;
        identify(info, &read);
        result = installFile(target, contents, newLength, false, &installed, &read);
    } else {
        removeStaleTemporaries(target);
    }
    if (result == kNotKept) {
        if (h == INVALID_HANDLE_VALUE) {
            // The same file as read, or nothing is written.
            BY_HANDLE_FILE_INFORMATION again;
            h = openForUpdate(target, true);
            if (h == INVALID_HANDLE_VALUE) return kFileFailed;
            if (!identityOf(h, &again) || again.dwVolumeSerialNumber != info.dwVolumeSerialNumber ||
                fileIndex(again) != fileIndex(info)) {
                CloseHandle(h);
                return failWith(ESTALE);
            }
        }
        int lo = offset < n ? offset : n;
        int hi = n < length ? length : offset + count;
        result = writeInPlace(h, contents, lo, hi);
        installed = info;
    }
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    if (result != kFileOk) return kFileFailed;
    if (checked) identify(installed, identity);
    return kFileOk;
}

namespace {

// The existing entry at wide for a replace: a regular file (a symlink's target), into
// target. kFileOk, or kFileFailed.
int replaceTarget(const wchar_t *wide, DWORD attributes, wchar_t *target) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return failWith(EISDIR);
    HANDLE h = CreateFileW(wide, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // A dangling symlink: the link itself gives way to the new file.
        if (!isReparsePoint(attributes)) return failSystem();
        wcscpy(target, wide);
        return kFileOk;
    }
    int result = kFileOk;
    if (GetFileType(h) != FILE_TYPE_DISK)
        result = failWith(ENODEV);
    else if (!finalTarget(h, wide, isReparsePoint(attributes), target))
        result = failSystem();
    CloseHandle(h);
    return result;
}

// installFile's result for a caller that cannot fall back to a patch in place.
int installed(int result) {
    return result == kNotKept ? kFileFailed : result;
}

} // namespace

int fileCreate(const char *path, const uint8_t *bytes, int length, bool replace) {
    static wchar_t wide[kPathChars], target[kPathChars];
    if (!widen(path, wide)) return kFileFailed;
    int error;
    DWORD attributes = attributesOf(wide, &error);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        if (error != ENOENT) return failWith(error);
        return installed(installFile(wide, bytes, length, true));
    }
    if (!replace) return kFileExists;
    if (replaceTarget(wide, attributes, target) != kFileOk) return kFileFailed;
    return installed(installFile(target, bytes, length, false));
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

// The access to a file on Windows is its ACL's, which no mode bits tell.
int fileMode(const char *) {
    return failWith(ENOSYS);
}

int fileLastError() {
    return lastError;
}

const char *fileSystemErrorText(int error) {
    for (const ErrnoText &t : kTexts)
        if (t.errnoValue == error) return t.text;
    return strerror(error);
}

namespace {

// The file that fileCreatePrivate(path) replaces or creates, into target; kFileOk, or
// kFileFailed.
int privateTarget(const char *path, wchar_t *target) {
    static wchar_t wide[kPathChars], dir[kPathChars];
    if (!widen(path, wide)) return kFileFailed;
    int error;
    DWORD attributes = attributesOf(wide, &error);
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (replaceTarget(wide, attributes, target) != kFileOk) return kFileFailed;
    } else if (error != ENOENT) {
        return failWith(error);
    } else {
        wcscpy(target, wide);
    }
    const wchar_t *name;
    directoryOf(target, dir, &name);
    int problem = directoryProblem(dir);
    return problem == 0 ? kFileOk : failWith(problem);
}

} // namespace

namespace {

// What path is now, for a save to compare with its check: nothing, a file (through a link
// where it is one), or a dangling link itself. false when it cannot be told.
bool noteTarget(const char *path, FileIdentity *identity) {
    static wchar_t wide[kPathChars];
    *identity = FileIdentity();
    identity->known = true;
    if (!widen(path, wide)) return false;
    int error;
    DWORD attributes = attributesOf(wide, &error);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        identity->absent = error == ENOENT;
        if (!identity->absent) failWith(error);
        return identity->absent;
    }
    BY_HANDLE_FILE_INFORMATION info;
    bool link = isReparsePoint(attributes);
    bool led = identityAt(wide, &info);
    if (!led && link) {
        led = entryIdentity(wide, &info);
        link = false; // a dangling link: the link itself is the entry a save replaces
    }
    if (!led) {
        failSystem();
        return false;
    }
    identify(info, identity);
    identity->throughLink = link;
    return true;
}

bool sameTarget(const FileIdentity &a, const FileIdentity &b) {
    return a.absent == b.absent && a.throughLink == b.throughLink &&
           (a.absent || (a.device == b.device && a.inode == b.inode));
}

} // namespace

// The new file takes the permissions its directory gives: in the user's own directories
// only the user (and the administrators) can read it. A checked path is compared just before
// the replace; MoveFileExW has no exchange, so a swap after that comparison is not seen
// (README, Reliability).
int fileCreatePrivate(const char *path, const uint8_t *bytes, int length,
                      const FileIdentity *checked) {
    static wchar_t target[kPathChars];
    if (privateTarget(path, target) != kFileOk) return kFileFailed;
    bool mustBeAbsent = false;
    if (checked != nullptr && checked->known) {
        FileIdentity now;
        if (!noteTarget(path, &now)) return kFileFailed;
        if (!sameTarget(now, *checked)) return failWith(ESTALE);
        mustBeAbsent = now.absent;
    }
    const FileIdentity *expected =
        checked != nullptr && checked->known && !mustBeAbsent ? checked : nullptr;
    int result = installFile(target, bytes, length, mustBeAbsent, nullptr, expected);
    if (result == kFileExists) return failWith(ESTALE); // made meanwhile: left alone
    return result == kFileOk ? kFileOk : kFileFailed;
}

int fileOpenPrivate(const char *path) {
    static wchar_t wide[kPathChars];
    if (!widen(path, wide)) return kFileFailed;
    HANDLE h = CreateFileW(wide, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return failSystem();
    // Only a file on disk is emptied; a device (NUL, CON) is written to as it is.
    if (GetFileType(h) == FILE_TYPE_DISK && !SetEndOfFile(h)) {
        failSystem();
        CloseHandle(h);
        return kFileFailed;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        lastError = errno;
        CloseHandle(h);
        return kFileFailed;
    }
    return fd;
}

int fileCheckCreatable(const char *path, int length, FileIdentity *identity) {
    static wchar_t target[kPathChars], temp[kPathChars];
    if (privateTarget(path, target) != kFileOk) return kFileFailed;
    if (identity != nullptr && !noteTarget(path, identity)) return kFileFailed;
    if (length > kFileMaxBytes) return failWith(kFileErrorTooLarge);
    HANDLE h = createTemporary(target, temp);
    if (h == INVALID_HANDLE_VALUE) return kFileFailed;
    static const uint8_t zeros[kFileMaxBytes] = {};
    bool ok = writeAll(h, zeros, length);
    if (!ok) failSystem();
    CloseHandle(h);
    DeleteFileW(temp);
    return ok ? kFileOk : kFileFailed;
}

bool fileSame(const char *a, const char *b) {
    static wchar_t wideA[kPathChars], wideB[kPathChars], dirA[kPathChars], dirB[kPathChars];
    if (!winWidePath(a, wideA, kPathChars) || !winWidePath(b, wideB, kPathChars)) return false;
    BY_HANDLE_FILE_INFORMATION ia, ib;
    bool hasA = identityAt(wideA, &ia);
    bool hasB = identityAt(wideB, &ib);
    if (hasA || hasB) return hasA && hasB && sameIdentity(ia, ib);
    // Neither is there yet: the same name (names do not differ by case here) in the same
    // directory.
    const wchar_t *nameA, *nameB;
    directoryOf(wideA, dirA, &nameA);
    directoryOf(wideB, dirB, &nameB);
    return _wcsicmp(nameA, nameB) == 0 && identityAt(dirA, &ia) && identityAt(dirB, &ib) &&
           sameIdentity(ia, ib);
}

void fileSizeLimitFailsWrites() {} // Windows has no file size limit of a process
