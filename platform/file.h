// Small binary files, replaced whole and atomically where that keeps the file what it was, so
// that a crash, a full disk or a power cut never leaves a torn file behind.
#pragma once
#include <cstdint>

constexpr int kFileMaxBytes = 65536; // largest file read whole or rewritten

// Reads up to capacity bytes from the start of the existing regular file at path (a
// symlink is followed). Returns the number of bytes read, or -1 when the file cannot be
// opened or read, is not a regular file or is larger than kFileMaxBytes.
int fileReadPrefix(const char *path, uint8_t *buffer, int capacity);

// Rewrites the existing, writable regular file at path with count bytes replaced at offset:
// its old bytes, padded with zeros to at least length, the rest of a longer file kept as it
// was (only the section being saved may change). Where a new file can take the old one's
// place unchanged (writable directory, a single link, owner and group kept), the new
// contents go to a temporary file in the same directory with the old file's permissions,
// are flushed to disk and renamed over the old file; otherwise the changed bytes are
// written into the file itself and flushed. A symlink at path is kept and its target
// updated. Returns 0, or -1 (missing, not a regular file, read-only file, larger than
// kFileMaxBytes, write or flush failed); after a failed rename route the old file is
// untouched and no temporary file is left.
int filePatch(const char *path, int length, int offset, const uint8_t *bytes, int count);

// Creates the file at path with the given contents, by the temporary-file route.
// Without replace an existing entry (even a dangling symlink) is left alone and the result
// is 1. With replace an existing regular file (or a symlink's regular target) is replaced
// keeping its permissions; a directory in the way fails. Returns 0 on success, -1 on failure.
int fileCreate(const char *path, const uint8_t *bytes, int length, bool replace);

// Why the last call in this file that failed did: an errno value (EFBIG for a file larger
// than kFileMaxBytes, EISDIR for a directory, ENODEV for any other file that is not a
// regular one).
int fileLastError();

// The reason behind one of those errors, for a message: the system's text, except for the
// two this code gives its own meaning (EFBIG, ENODEV).
const char *fileErrorText(int error);

// Creates or replaces the file at path (a symlink's target) with the given contents and mode
// 0600, for files that hold secrets. Returns 0, or -1 (nothing changed).
int fileCreatePrivate(const char *path, const uint8_t *bytes, int length);

// Whether fileCreatePrivate(path, ..., length) can succeed now, without changing anything:
// the target is a regular file or not there yet, its directory exists and is writable, and
// a new file of length bytes fits (tried beside it, removed again). Returns 0, or -1.
int fileCheckCreatable(const char *path, int length);

// True when a and b name one file: the same file by identity (however spelt, through hard
// links or symlinks), or for a path not there yet the same entry of the same directory.
bool fileSame(const char *a, const char *b);
