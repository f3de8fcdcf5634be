// kq57-prog's exit codes: one row each (value, name, meaning, and what it means for check,
// nullptr where check does not use it). The usage text's exit status is made from these
// rows; man/kq57-prog.1 and README.md name each of them (a unit test holds them to it).
// Usage and file errors take the values of sysexits.h, apart from the pager's outcomes.
#pragma once
#include <cstdio>

#define KQ57_PROG_EXIT_CODES(ROW)                                                                  \
    ROW(0, ExitOk, "done (verify: the pager matches)", "the pager answered")                       \
    ROW(1, ExitNoAnswer,                                                                           \
        "no answer from the pager, or the link failed, also when the port went away meanwhile "    \
        "(a failed write says how far it got)",                                                    \
        "no pager answered (no echo: the cable or the adapter; an echo: the pager)")               \
    ROW(2, ExitPasswordRejected, "password rejected",                                              \
        "the pager rejected the password (give it with --password)")                               \
    ROW(3, ExitBadVersion, "unsupported pager version", nullptr)                                   \
    ROW(4, ExitMismatch,                                                                           \
        "verify mismatch: the pager differs from the profile (after a write: the read-back)",      \
        nullptr)                                                                                   \
    ROW(5, ExitBadProfile, "bad profile or --set value", nullptr)                                  \
    ROW(6, ExitPortUnusable, "port unusable at the start (missing, busy, no permission)",          \
        "the port is unusable (missing, busy, no permission, not a serial device)")                \
    ROW(64, ExitUsage, "usage error (also two options naming one file)", nullptr)                  \
    ROW(74, ExitFileError,                                                                         \
        "a file could not be read or written (kq57.ovl, -o, --backup, standard output, or a "      \
        "--trace FILE that cannot be opened)",                                                     \
        nullptr)

#define KQ57_PROG_EXIT_ENUM(value, name, meaning, checkMeaning) name = value,
enum ExitCode { KQ57_PROG_EXIT_CODES(KQ57_PROG_EXIT_ENUM) };
#undef KQ57_PROG_EXIT_ENUM

struct ExitCodeRow {
    int value;
    const char *name;
    const char *meaning;
    const char *checkMeaning;
};
extern const ExitCodeRow kExitCodes[];
extern const int kExitCodeCount;

// "Exit status:" and a line per code, the meaning wrapped to the usage text's width.
void printExitStatus(FILE *out);
// The same for 0 and the codes of a list that ends at its first 0 (a command's own); with
// checkMeanings, each with its meaning for check where it has one.
void printExitStatusOf(FILE *out, const int *codes, bool checkMeanings);
