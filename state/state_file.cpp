// Loading and saving the state file, and the fatal report for its failures.
#include "state/state_file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "image/image.h"
#include "platform/file.h"
#include "state/state_format.h"

namespace {

void (*fatalCleanup)() = nullptr;
int lastFileError = 0; // errno of the failed file operation behind a 403, 405 or 406
char lastSettingsProblem[kSettingsProblemSize]; // why the settings behind a 505 are unusable
bool settingsUnusable = false; // a 505 for usable-looking checksum but unusable values

} // namespace

void setFatalCleanup(void (*cleanup)()) {
    fatalCleanup = cleanup;
}

namespace {

// The whole file into file; 0 or kErrorLoadOpen. A short file reads as zeros behind its end,
// which no checksum of a real file matches.
int readWholeStateFile(const char *path, uint8_t *file) {
    memset(file, 0, kStateFileSize);
    if (fileReadPrefix(path, file, kStateFileSize) >= 0) return 0;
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

} // namespace

int readStateFile(const char *path, uint8_t *image, SerialSettings *settings) {
    uint8_t file[kStateFileSize];
    int code = readWholeStateFile(path, file);
    if (code != 0) return code;
    return noteSettingsProblem(file, decodeStateFile(file, image, settings));
}

int readStateSettings(const char *path, SerialSettings *settings, bool *imageDamaged) {
    uint8_t file[kStateFileSize];
    int code = readWholeStateFile(path, file);
    if (code != 0) return code;
    uint8_t image[kImageSize];
    *imageDamaged = decodeImageSection(file + kImageSectionOffset, image) != 0;
    return noteSettingsProblem(file,
                               decodeSettingsSection(file + kSettingsSectionOffset, settings));
}

void loadState() {
    int code = readStateFile(kStateFileName, pagerImage, &serialSettings);
    if (code != 0) reportFatal(fatalMessageText(code), code);
}

// The image is encoded from a copy, so the one in memory is never touched.
void saveImage() {
    uint8_t section[kImageSectionSize];
    encodeImageSection(pagerImage, section);
    if (filePatch(kStateFileName, kStateFileSize, kImageSectionOffset, section,
                  kImageSectionSize) != 0) {
        lastFileError = fileLastError();
        reportFatal(kFileSystemErrorText, kErrorSaveImageOpen);
    }
}

void saveSettings() {
    uint8_t section[kSettingsSectionSize];
    encodeSettingsSection(serialSettings, section);
    if (filePatch(kStateFileName, kStateFileSize, kSettingsSectionOffset, section,
                  kSettingsSectionSize) != 0) {
        lastFileError = fileLastError();
        reportFatal(kFileSystemErrorText, kErrorSaveSettingsOpen);
    }
}

namespace {

// What the user can do about a file that could not be read or saved.
const char *fileAdvice(int error, bool saving) {
    switch (error) {
    case ENOENT: return "create it with 'kq57-state init'";
    case EACCES:
    case EPERM:
        return saving ? "make it writable for you (chmod u+w) and start kq57 again"
                      : "make it readable for you (chmod u+r) and start kq57 again";
    case EROFS: return "start kq57 in a directory on a writable disk";
    case ENOSPC:
    case EDQUOT: return "free some disk space and start kq57 again";
    case EFBIG: return "it is no state file; move it away and create one with 'kq57-state init'";
    default: return "put a state file made by 'kq57-state init' in its place";
    }
}

} // namespace

void formatFatalAdvice(int code, char *text, int size) {
    char dir[PATH_MAX];
    if (getcwd(dir, sizeof dir) == nullptr) strcpy(dir, "the working directory");
    const char *name = kStateFileName;
    size_t n = static_cast<size_t>(size);
    bool saving = code == kErrorSaveImageOpen || code == kErrorSaveSettingsOpen;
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
        snprintf(text, n, "%s not found in %s: %s", name, dir, fileAdvice(ENOENT, false));
    } else {
        snprintf(text, n, "cannot %s %s in %s: %s: %s", saving ? "save" : "read", name, dir,
                 fileErrorText(lastFileError), fileAdvice(lastFileError, saving));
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
