// Small binary files, replaced whole and atomically where that keeps the file what it was, so
// that a crash, a full disk or a power cut never leaves a torn file behind.
#pragma once
#include <cerrno>
#include <cstdint>

// fileLastError gives these too where the C library has no name for them (Windows): a file no
// longer the one identified, and a full disk quota. Numbers no errno value there takes.
#ifndef ESTALE
#define ESTALE 1116
#endif
#ifndef EDQUOT
#define EDQUOT 1122
#endif

constexpr int kFileMaxBytes = 65536; // largest file read whole or rewritten

// fileLastError's value for a file larger than kFileMaxBytes: no errno value, so that the
// system's EFBIG (a write beyond the file size limit, ulimit -f) keeps its own meaning.
constexpr int kFileErrorTooLarge = 4001;

// Results of the calls below; fileLastError() tells why one failed.
constexpr int kFileOk = 0;
constexpr int kFileFailed = -1;
constexpr int kFileExists = -2; // fileCreate without replace: the entry was there, left alone

// Which file a path named when it was read or checked, so that a later save goes to that file
// only and never through a symlink or hard link put in its place meanwhile.
struct FileIdentity {
    bool known = false;
    bool absent = false;      // nothing was at the path then: a save makes a new entry only
    bool throughLink = false; // path was a symlink then; it is followed again, to the same file
    unsigned long long device = 0;
    unsigned long long inode = 0;
};

// Reads up to capacity bytes from the start of the existing regular file at path (a
// symlink is followed). Returns the number of bytes read, or kFileFailed when the file cannot be
// opened or read, is not a regular file or is larger than kFileMaxBytes. With identity, a
// successful read also tells which file it was.
int fileReadPrefix(const char *path, uint8_t *buffer, int capacity,
                   FileIdentity *identity = nullptr);

// Rewrites the existing, writable regular file at path with count bytes replaced at offset:
// its old bytes, padded with zeros to at least length, the rest of a longer file kept as it
// was (only the section being saved may change). Where a new file can take the old one's
// place unchanged (writable directory, a single link, owner and group kept), the new
// contents go to a temporary file in the same directory with the old file's permissions,
// are flushed to disk and renamed over the old file; otherwise the changed bytes are
// written into the file itself and flushed. A symlink at path is kept and its target
// updated. Returns kFileOk, or kFileFailed (missing, not a regular file, read-only file, larger
// than kFileMaxBytes, write or flush failed); after a failed rename route the old file is untouched
// and no temporary file is left. With a known identity, path must still name that file, and is not
// followed where it was no symlink then: otherwise the result is kFileFailed with ESTALE and
// nothing is written; after the save identity names the file now in place.
int filePatch(const char *path, int length, int offset, const uint8_t *bytes, int count,
              FileIdentity *identity = nullptr);

// Creates the file at path with the given contents, by the temporary-file route; a new file
// gets mode 0600, as it holds passwords. Without replace an existing entry (even a dangling
// symlink) is left alone and the result is kFileExists. With replace an existing regular file (or a
// symlink's regular target) is replaced keeping its permissions; a directory in the way fails.
// Returns kFileOk, or kFileFailed.
int fileCreate(const char *path, const uint8_t *bytes, int length, bool replace);

// A write beyond the process's file size limit (ulimit -f) fails with EFBIG instead of ending
// the program, so that a save says why it failed and leaves nothing behind (SIGXFSZ ignored,
// as the programs with a signal table do). Nothing where there is no such limit.
void fileSizeLimitFailsWrites();

// Why the last call above that failed did: an errno value (kFileErrorTooLarge for a file larger
// than kFileMaxBytes, EISDIR for a directory, ENODEV for any other file that is not a regular one,
// ESTALE for a file that is no longer the one identified, EEXIST when no temporary name was
// free in kFileTemporaryTries tries).
int fileLastError();
void fileReset(); // no error noted, as at program start

// The reason behind one of those errors, for a message: the system's text, except for the
// four this code gives its own meaning (kFileErrorTooLarge, ENODEV, ESTALE, EEXIST).
const char *fileErrorText(int error);

// Creates or replaces the file at path (a symlink's target; a dangling symlink itself) with
// the given contents and mode 0600, for files that hold secrets. With a known checked
// identity (fileCheckCreatable's), path must still be what it was then: nothing, the same
// regular file, or a symlink to the same file; otherwise the result is kFileFailed with
// ESTALE and nothing is written to it or through it. Returns kFileOk, or kFileFailed
// (nothing changed).
int fileCreatePrivate(const char *path, const uint8_t *bytes, int length,
                      const FileIdentity *checked = nullptr);

// Whether fileCreatePrivate(path, ..., length) can succeed now, without changing anything:
// the target is a regular file or not there yet, its directory exists and is writable, and
// a new file of length bytes fits (tried beside it, removed again). Returns kFileOk, or
// kFileFailed. identity, when given, receives what path is now, for fileCreatePrivate.
int fileCheckCreatable(const char *path, int length, FileIdentity *identity = nullptr);

// The permission bits of the file at path (a symlink's target), e.g. 0600, or kFileFailed.
int fileMode(const char *path);

// True when a and b name one file: the same file by identity (however spelt, through hard
// links or symlinks), or for a path not there yet the same entry of the same directory.
bool fileSame(const char *a, const char *b);

// Every temporary file above is PREFIX.PID-RANDOM.tmp beside its target: PREFIX the target's
// name, cut to kFileTemporaryPrefixMax bytes so that the whole name fits a directory entry,
// RANDOM 16 hexadecimal digits from the system's random source, so that nobody can make the
// name beforehand. It is created exclusively (never an entry that was there), with another
// name on a collision, at most kFileTemporaryTries times: then the save fails with EEXIST.
// It is created with mode 0600 (it holds what the target holds); it keeps that mode until it
// has taken the target's place, and only then gets the old target's mode (a new file stays
// 0600). A kill at any moment leaves nothing more open than 0600 but the user's own file.
// Each save first removes those a process that is gone left beside its target (any name of
// that form whose PID is no running process: RANDOM is one or more hexadecimal digits).
//
// A target is replaced only if its directory entry is still the file the save read (or
// nothing, for a new one): checked through the directory's descriptor just before the
// rename, the rename made an exchange where the system has one, and the entry taken out
// checked again; a file found there instead is put back (or, swapped again meanwhile, left
// under PREFIX.PID-RANDOM.old), never removed.
constexpr int kFileTemporaryTries = 100;
constexpr int kFileNameMax = 255; // a directory entry's name: bytes (Linux), UTF-16 units (Windows)
constexpr int kFileTemporarySuffixMax = sizeof ".4294967295-0123456789abcdef.tmp" - 1;
constexpr int kFileTemporaryPrefixMax = kFileNameMax - kFileTemporarySuffixMax;

// The random source of temporary names: hook instead of the system's (tests that make every
// name collide); nullptr (the start, fileReset) for the system's.
void fileSetRandomHook(unsigned long long (*hook)());

// The steps of a save by temporary file, in their order, so that a test can stop a save at
// each one (a kill there) and look at what the directory holds.
enum FileSaveStep {
    FileStepCreated,   // the temporary file exists, empty
    FileStepOwnerSet,  // it has the old file's owner and group (a replaced file only)
    FileStepWritten,   // it holds the new contents
    FileStepFlushed,   // they are on disk
    FileStepChecked,   // the target's entry was found to be the file the save replaces
    FileStepInstalled, // it has taken the target's place
    FileStepModeSet,   // it has the old target's mode (a replaced file only)
};
// Called after each step of every save; nullptr (the start, fileReset) for none.
void fileSetStepHook(void (*hook)(FileSaveStep step));

// Opens path for writing a log that holds secrets (a trace): created with mode 0600, a
// regular file emptied and its mode narrowed to 0600. The open does not wait: a FIFO
// without a reader fails at once (ENXIO); the descriptor returned blocks as usual (the trace
// log switches it to writes that do not wait). Returns
// the descriptor, or kFileFailed with fileLastError() set.
int fileOpenPrivate(const char *path);
