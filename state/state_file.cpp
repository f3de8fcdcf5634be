// Loading and saving the state file, and the fatal report for its failures.
#include "state/state_file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "image/image.h"
#include "platform/file.h"
#include "platform/path.h"
#include "state/state_format.h"

namespace {

void (*fatalCleanup)() = nullptr;
int lastFileError = 0; // errno of the failed file operation behind a 403, 405 or 406
char lastSettingsProblem[kSettingsProblemSize]; // why the settings behind a 505 are unusable
bool settingsUnusable = false; // a 505 for usable-looking checksum but unusable values
FileIdentity stateFile;        // the kq57.ovl read at start, once known
constexpr const char kDefaultUserProgram[] = "kq57";
constexpr const char kDefaultUserCommand[] = "start kq57";
const char *userProgram = kDefaultUserProgram;
const char *userCommand = kDefaultUserCommand;

} // namespace

void setFatalCleanup(void (*cleanup)()) {
    fatalCleanup = cleanup;
}

namespace {

// The whole file into file; kStateOk or kErrorLoadOpen. A short file reads as zeros behind its end,
// which no checksum of a real file matches. identity, when given, receives the file's.
int readWholeStateFile(const char *path, uint8_t *file, FileIdentity *identity) {
    memset(file, 0, kStateFileSize);
    if (fileReadPrefix(path, file, kStateFileSize, identity) != kFileFailed) return kStateOk;
    lastFileError = fileLastError();
    return kErrorLoadOpen;
}

// Notes for the report whether the settings behind a 505 are unusable rather than damaged.
int noteSettingsProblem(const uint8_t *file, int code) {
    const uint8_t *section = file + kSettingsSectionOffset;
    SerialSettings stored = readSettingsSection(section);
    settingsUnusable = code == kErrorSettingsDamaged &&
                       settingsChecksum(stored) == readLe16(section + kSettingsSectionSize - 2) &&
                       settingsProblem(stored, lastSettingsProblem) != nullptr;
    return code;
}

int readStateFileAs(const char *path, uint8_t *image, SerialSettings *settings,
                    FileIdentity *identity) {
    uint8_t file[kStateFileSize];
    int code = readWholeStateFile(path, file, identity);
    if (code != kStateOk) return code;
    return noteSettingsProblem(file, decodeStateFile(file, image, settings));
}

} // namespace

int readStateFile(const char *path, uint8_t *image, SerialSettings *settings) {
    return readStateFileAs(path, image, settings, nullptr);
}

int readStateSettings(const char *path, SerialSettings *settings, bool *imageDamaged) {
    uint8_t file[kStateFileSize];
    int code = readWholeStateFile(path, file, nullptr);
    if (code != kStateOk) return code;
    uint8_t image[kImageSize];
    *imageDamaged = decodeImageSection(file + kImageSectionOffset, image) != kStateOk;
    return noteSettingsProblem(file,
                               decodeSettingsSection(file + kSettingsSectionOffset, settings));
}

int readOwnStateFile(uint8_t *image, SerialSettings *settings) {
    FileIdentity read;
    int code = readStateFileAs(kStateFileName, image, settings, &read);
    if (code == kStateOk) stateFile = read;
    return code;
}

void forgetStateFile() {
    stateFile = FileIdentity();
}

void stateReset() {
    fatalCleanup = nullptr;
    lastFileError = 0;
    lastSettingsProblem[0] = '\0';
    settingsUnusable = false;
    forgetStateFile();
    setStateFileUser(kDefaultUserProgram, kDefaultUserCommand);
}

void setStateFileUser(const char *program, const char *command) {
    userProgram = program;
    userCommand = command;
}

void loadState() {
    int code = readOwnStateFile(pagerImage, &serialSettings);
    if (code != kStateOk) reportFatal(fatalMessageText(code), code);
}

// The image is encoded from a copy, so the one in memory is never touched.
void saveImage() {
    uint8_t section[kImageSectionSize];
    encodeImageSection(pagerImage, section);
    if (filePatch(kStateFileName, kStateFileSize, kImageSectionOffset, section, kImageSectionSize,
                  &stateFile) != kFileOk) {
        lastFileError = fileLastError();
        reportFatal(kFileSystemErrorText, kErrorSaveImageOpen);
    }
}

void saveSettings() {
    uint8_t section[kSettingsSectionSize];
    encodeSettingsSection(serialSettings, section);
    if (filePatch(kStateFileName, kStateFileSize, kSettingsSectionOffset, section,
                  kSettingsSectionSize, &stateFile) != kFileOk) {
        lastFileError = fileLastError();
        reportFatal(kFileSystemErrorText, kErrorSaveSettingsOpen);
    }
}

namespace {

// What the user can do about a file that could not be read or saved, into text.
void formatFileAdvice(int error, bool saving, char *text, size_t size) {
    const char *name = kStateFileName;
    switch (error) {
    case ENOENT: snprintf(text, size, "create it with 'kq57-state init'"); break;
    case EACCES:
    case EPERM:
        snprintf(text, size, "make it %s for you (chmod u+%c) and %s again",
                 saving ? "writable" : "readable", saving ? 'w' : 'r', userCommand);
        break;
    case EROFS:
        snprintf(text, size,
                 "the disk is read-only: make it writable, or copy %s to a directory on a "
                 "writable disk and %s there",
                 name, userCommand);
        break;
    case ENOSPC:
    case EDQUOT:
        snprintf(text, size, "free some disk space and %s again; %s is unchanged", userCommand,
                 name);
        break;
    case EBUSY: // another program holds it open (a sharing violation on Windows)
        snprintf(text, size, "close the program that has it open and %s again%s%s%s", userCommand,
                 saving ? "; " : "", saving ? name : "", saving ? " is unchanged" : "");
        break;
    case ESTALE:
        snprintf(text, size, "nothing was saved; find out what replaced it, and %s again",
                 userCommand);
        break;
    case kFileErrorTooLarge:
        snprintf(text, size,
                 "it is no state file; move it away and create one with 'kq57-state init'");
        break;
    case EFBIG: // the file size limit of this process (ulimit -f) is below the file's size
        snprintf(text, size, "raise the file size limit (ulimit -f) and %s again%s%s%s",
                 userCommand, saving ? "; " : "", saving ? name : "",
                 saving ? " is unchanged" : "");
        break;
    case EEXIST: // someone made every temporary name tried
        snprintf(text, size,
                 "%s is unchanged; remove the %s.*.tmp files that are not yours (or move to a "
                 "directory only you may write) and %s again",
                 name, name, userCommand);
        break;
    default: snprintf(text, size, "put a state file made by 'kq57-state init' in its place");
    }
}

} // namespace

void formatFatalAdvice(int code, char *text, int size) {
    char dir[PATH_MAX];
    if (!pathWorkingDirectory(dir, sizeof dir)) strcpy(dir, "the working directory");
    const char *name = kStateFileName;
    size_t n = static_cast<size_t>(size);
    bool saving = code == kErrorSaveImageOpen || code == kErrorSaveSettingsOpen;
    char advice[256];
    formatFileAdvice(lastFileError, saving, advice, sizeof advice);
    char reason[128];
    if (lastFileError == ESTALE)
        snprintf(reason, sizeof reason, "%s was replaced while %s ran", name, userProgram);
    else
        snprintf(reason, sizeof reason, "%s", fileErrorText(lastFileError));
    if (code == kErrorSettingsDamaged && settingsUnusable) {
        snprintf(text, n,
                 "%s in %s holds serial settings no port can use (%s): replace it with "
                 "'kq57-state init --force'",
                 name, dir, lastSettingsProblem);
    } else if (code == kErrorImageDamaged || code == kErrorSettingsDamaged) {
        snprintf(text, n, "%s in %s is damaged (%s): replace it with 'kq57-state init --force'",
                 name, dir,
                 code == kErrorImageDamaged ? "the image does not match its checksum"
                                            : "the settings do not match their checksum");
    } else if (code == kErrorLoadOpen && lastFileError == ENOENT) {
        snprintf(text, n, "%s not found in %s: %s", name, dir, advice);
    } else {
        snprintf(text, n, "cannot %s %s in %s: %s: %s", saving ? "save" : "read", name, dir, reason,
                 advice);
    }
}

void printFatalReport(const char *message, int code) {
    char advice[PATH_MAX + 256];
    formatFatalAdvice(code, advice, sizeof advice);
    printf("\n%s ", message);
    printf("\nError code: %d\n", code);
    printf("%s\n", advice);
    fflush(stdout);
}

// The terminal and the serial devices are given back first (the cleanup the program set),
// so that the report lands in the user's restored shell and stays readable there.
void reportFatal(const char *message, int code) {
    if (fatalCleanup != nullptr) fatalCleanup();
    printFatalReport(message, code);
    exit(1);
}
