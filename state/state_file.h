// The state file kq57.ovl: serial settings and the image last written to a pager.
#pragma once
#include <cstdint>

#include "link/serial_settings.h"

void loadState();
void saveImage();
void saveSettings();
[[noreturn]] void reportFatal(const char *message, int code);

// The checks of loadState without its fatal end: reads the state file at path, and on
// success merges its image into image under the UserMask and fills settings. Returns 0,
// or 406 (cannot be opened), 503 (image damaged), 505 (settings damaged or unusable).
int readStateFile(const char *path, uint8_t *image, SerialSettings *settings);

// The text of the fatal report on standard output: the message, then the error-code line.
void printFatalReport(const char *message, int code);
