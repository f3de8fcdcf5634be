// Profile files: the text in and out, through the platform's atomic file creation.
#include "profile/profile_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "image/image.h"
#include "platform/file.h"
#include "platform/standard_streams.h"
#include "profile/profile.h"

namespace {

constexpr int kProfileMaxFile = kFileMaxBytes; // the most the file layer reads whole

bool isStandard(const char *path) {
    return strcmp(path, "-") == 0;
}

int readWhole(const char *path, uint8_t *buffer, int capacity) {
    return isStandard(path) ? streamReadStandardInput(buffer, capacity)
                            : fileReadPrefix(path, buffer, capacity);
}

constexpr const char kGiveAProfile[] =
    "give the path of a profile (kq57-prog read -o FILE writes one)";

// error is an errno value or kFileErrorTooLarge; 0 means that the failed read left no reason,
// which gets a text of its own.
void cannotRead(const char *path, int error, char *message) {
    const char *reason = error == 0 ? "read failed" : fileErrorText(error);
    if (error == kFileErrorTooLarge) {
        snprintf(message, kProfileMessageSize, "%s: larger than a profile can be (%d KiB); %s",
                 profileShownPath(path), kProfileMaxFile / 1024, kGiveAProfile);
    } else if (error == EBUSY) { // another program holds it open (a sharing violation)
        snprintf(message, kProfileMessageSize,
                 "%s: cannot be read: %s; close the program that has it open and try again",
                 profileShownPath(path), reason);
    } else if (error == EACCES || error == EPERM) {
        snprintf(message, kProfileMessageSize,
                 "%s: cannot be read: %s; make it readable for you (chmod u+r %s)",
                 profileShownPath(path), reason, path);
    } else {
        snprintf(message, kProfileMessageSize, "%s: cannot be read: %s; %s", profileShownPath(path),
                 reason, kGiveAProfile);
    }
}

// What the user can do about a profile that cannot be written at path.
void cannotWrite(const char *path, int error, char *message) {
    if (error == ESTALE) { // the check before the session found another entry there
        snprintf(message, kProfileMessageSize,
                 "%s: not written: another file or a link took its place after it was checked; "
                 "nothing was written to it or through it; look at what is there, then give it "
                 "again or choose another file",
                 path);
        return;
    }
    // Half the message's room, so that the path and the system's reason have the other half; what
    // does not fit is cut by snprintf.
    char remedy[kProfileMessageSize / 2];
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        snprintf(remedy, sizeof remedy, "free some disk space, or choose a file on another disk");
        break;
    case EACCES:
    case EPERM:
        snprintf(remedy, sizeof remedy, "make the directory writable for you, or choose another");
        break;
    case EROFS: snprintf(remedy, sizeof remedy, "choose a file on a writable disk"); break;
    case EBUSY:
        snprintf(remedy, sizeof remedy,
                 "close the program that has it open, or choose another file");
        break;
    case EISDIR: snprintf(remedy, sizeof remedy, "give a file name in it"); break;
    case EPIPE: // standard output into a pipe
        snprintf(remedy, sizeof remedy, "the program that reads it ended before it was written");
        break;
    case ENODEV:
        snprintf(remedy, sizeof remedy, "give a file name, or - for standard output");
        break;
    case ENOENT: {
        const char *slash = strrchr(path, '/');
        // For "out/a.txt" the slash is at 3, so %.*s prints "out"; without a slash the one
        // character of "." is printed.
        int n = slash ? static_cast<int>(slash - path) : 1;
        snprintf(remedy, sizeof remedy, "create the directory %.*s first", n, slash ? path : ".");
        break;
    }
    case EEXIST:
        snprintf(remedy, sizeof remedy,
                 "remove the .tmp files beside it that are not yours, or choose a directory only "
                 "you may write");
        break;
    default: snprintf(remedy, sizeof remedy, "choose another file"); break;
    }
    snprintf(message, kProfileMessageSize, "%s: cannot be written: %s; %s", path,
             fileErrorText(error), remedy);
}

} // namespace

const char *profileShownPath(const char *path) {
    return isStandard(path) ? "(standard input)" : path;
}

ProfileResult loadProfile(const char *path, uint8_t *image, char *message, bool *given) {
    // One byte more than the largest profile: a read that returns kProfileMaxFile + 1 shows that
    // the file is too large rather than cut. The buffer is static and shared by all calls, so two
    // loads must not run at once.
    static uint8_t text[kProfileMaxFile + 1];
    int n = readWhole(path, text, kProfileMaxFile + 1);
    if (n < 0 || n > kProfileMaxFile) {
        // A failed read of standard input leaves its reason in errno, one of a file in
        // fileLastError(); a too large file is no failed call, so its code is supplied here.
        cannotRead(path, n < 0 ? (isStandard(path) ? errno : fileLastError()) : kFileErrorTooLarge,
                   message);
        return kProfileUnreadable;
    }
    ProfileError error;
    ProfileResult r = parseProfile(reinterpret_cast<const char *>(text), n, image, &error, given);
    if (r == kProfileOk) return kProfileOk;
    if (error.line > 0)
        snprintf(message, kProfileMessageSize, "%s:%d: %s", profileShownPath(path), error.line,
                 error.text);
    else
        snprintf(message, kProfileMessageSize, "%s: %s", profileShownPath(path), error.text);
    return r;
}

ProfileResult saveProfile(const char *path, const uint8_t *image, char *message,
                          const FileIdentity *checked) {
    static char text[kProfileMaxText];
    int n = formatProfile(image, text, kProfileMaxText);
    if (n < 0) {
        snprintf(message, kProfileMessageSize, "%s: profile text too long", path);
        return kProfileTooLong;
    }
    if (isStandard(path)) {
        // stdout is buffered, so fwrite can succeed while the disk is full or the pipe closed;
        // only the flush shows that, and it must come before success is reported.
        if (fwrite(text, 1, static_cast<size_t>(n), stdout) != static_cast<size_t>(n) ||
            fflush(stdout) != 0) {
            cannotWrite("(standard output)", errno, message);
            return kProfileUnwritable;
        }
        return kProfileOk;
    }
    // With checked, the file layer refuses a path whose entry has changed since profileCanBeSaved,
    // and cannotWrite words that case from ESTALE.
    if (fileCreatePrivate(path, reinterpret_cast<const uint8_t *>(text), n, checked) != kFileOk) {
        cannotWrite(path, fileLastError(), message);
        return kProfileUnwritable;
    }
    return kProfileOk;
}

ProfileResult profileCanBeSaved(const char *path, char *message, FileIdentity *checked) {
    // Standard output has no entry to check, so checked stays as it was; saveProfile does not look
    // at it for "-" either.
    if (isStandard(path)) return kProfileOk;
    static char text[kProfileMaxText];
    int n = formatProfile(DefaultImage, text, kProfileMaxText); // a profile's usual size
    // A failed format gives a negative n, and the check then asks for 0 bytes instead.
    if (fileCheckCreatable(path, n > 0 ? n : 0, checked) == kFileOk) return kProfileOk;
    cannotWrite(path, fileLastError(), message);
    return kProfileUnwritable;
}

bool sameProfileFile(const char *a, const char *b) {
    return !isStandard(a) && !isStandard(b) && fileSame(a, b);
}

bool looksLikeProfile(const char *path) {
    // sizeof counts the closing NUL, which the file does not hold: 15 - 1 = 14 characters.
    constexpr int kHeader = static_cast<int>(sizeof kProfileHeader) - 1;
    // Room for the mark and the header, 3 + 14 = 17 bytes; without a mark the last 3 bytes read
    // are simply not compared.
    char start[sizeof kByteOrderMark - 1 + kHeader];
    int n =
        fileReadPrefix(path, reinterpret_cast<uint8_t *>(start), static_cast<int>(sizeof start));
    if (n < 0) return false;
    int from = profileTextStart(start, n);
    // A file shorter than the header fails the length test before memcmp could go past what was
    // read. This looks at the start only; parseProfile wants the whole first line to match.
    return n - from >= kHeader && memcmp(start + from, kProfileHeader, kHeader) == 0;
}
