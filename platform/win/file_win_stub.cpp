// STUB of the Windows file layer, so that the programs link before the real one exists:
// plain stdio, no atomic replace, no identity. Delete this file when file_win.cpp takes its
// place.
#include "platform/file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <io.h>

namespace {

// Set through fail() alone and not cleared by a later success, so it tells something only right
// after a kFileFailed.
int lastError = 0;
uint8_t contents[kFileMaxBytes];

int fail() {
    lastError = errno;
    return kFileFailed;
}

int writeWhole(const char *path, const uint8_t *bytes, int length) {
    FILE *f = fopen(path, "wb");
    if (f == nullptr) return fail();
    bool ok = fwrite(bytes, 1, static_cast<size_t>(length), f) == static_cast<size_t>(length);
    // Buffered bytes may reach the disk only at the close, so its failure counts as a failed
    // write.
    if (fclose(f) != 0) ok = false;
    return ok ? kFileOk : fail();
}

} // namespace

int fileReadPrefix(const char *path, uint8_t *buffer, int capacity, FileIdentity *identity) {
    // Binary mode, or the C runtime would turn CR LF into LF and stop at Ctrl-Z.
    FILE *f = fopen(path, "rb");
    if (f == nullptr) return fail();
    int n = static_cast<int>(fread(buffer, 1, static_cast<size_t>(capacity), f));
    fclose(f);
    if (identity) identity->known = false;
    return n;
}

int filePatch(const char *path, int length, int offset, const uint8_t *bytes, int count,
              FileIdentity *) {
    int n = fileReadPrefix(path, contents, kFileMaxBytes);
    if (n < 0) return kFileFailed;
    // A file shorter than length grows with zeros, a longer one keeps its tail: with 10 bytes,
    // length 16, offset 12 and count 2, bytes 10 to 15 are zeroed, 12 and 13 overwritten, and 16
    // written back.
    if (n < length) {
        memset(contents + n, 0, static_cast<size_t>(length - n));
        n = length;
    }
    memcpy(contents + offset, bytes, static_cast<size_t>(count));
    return writeWhole(path, contents, n);
}

int fileCreate(const char *path, const uint8_t *bytes, int length, bool replace) {
    FILE *f = fopen(path, "rb");
    if (f) {
        fclose(f);
        // Leaves lastError alone: an existing file is an answer, not a system error.
        if (!replace) return kFileExists;
    }
    return writeWhole(path, bytes, length);
}

int fileLastError() {
    return lastError;
}

void fileReset() {
    lastError = 0;
}

const char *fileErrorText(int error) {
    return strerror(error);
}

int fileCreatePrivate(const char *path, const uint8_t *bytes, int length) {
    return writeWhole(path, bytes, length);
}

int fileCheckCreatable(const char *, int) {
    return kFileOk;
}

bool fileSame(const char *a, const char *b) {
    // Compares spelling only: a.txt and A.TXT count as different.
    return strcmp(a, b) == 0;
}

int fileOpenPrivate(const char *path) {
    int fd = _open(path, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, 0600);
    // The caller owns the descriptor and closes it.
    return fd < 0 ? fail() : fd;
}
