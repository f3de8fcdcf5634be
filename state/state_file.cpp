// Loading and saving the state file, and the fatal report for its failures.
#include "state/state_file.h"

#include <cstdio>
#include <cstdlib>

#include "image/image.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/port.h"
#include "state/state_format.h"

int readStateFile(const char *path, uint8_t *image, SerialSettings *settings) {
    // A short file reads as zeros behind its end, which no checksum of a real file matches.
    uint8_t file[kStateFileSize] = {};
    if (fileReadPrefix(path, file, kStateFileSize) < 0) return kErrorLoadOpen;
    return decodeStateFile(file, image, settings);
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
                  kImageSectionSize) != 0)
        reportFatal(kFileSystemErrorText, kErrorSaveImageOpen);
}

void saveSettings() {
    uint8_t section[kSettingsSectionSize];
    encodeSettingsSection(serialSettings, section);
    if (filePatch(kStateFileName, kStateFileSize, kSettingsSectionOffset, section,
                  kSettingsSectionSize) != 0)
        reportFatal(kFileSystemErrorText, kErrorSaveSettingsOpen);
}

void printFatalReport(const char *message, int code) {
    printf("\n%s ", message);
    printf("\nError code: %d\n", code);
    fflush(stdout);
}

// The terminal and the serial devices are given back first, so that the report lands in
// the user's restored shell and stays readable there.
void reportFatal(const char *message, int code) {
    conSetAttr(7);
    conClearScreen();
    consoleEnd();
    portsRelease();
    printFatalReport(message, code);
    exit(1);
}
